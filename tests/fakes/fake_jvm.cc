// A fake VM library for end-to-end tests. It exports the two invocation entry points, records what the
// launcher hands it, and answers the JNI calls the launcher makes by a small script, so that every path of the
// launcher can be reached without a real VM.
//
// FAKE_JVM_RECORD  file the fake appends its record lines to (nothing is recorded when unset)
// FAKE_JVM_SCRIPT  ';'-separated words:
//   create=fail|exit       JNI_CreateJavaVM fails, or ends the process with status 1 at once, as a real VM
//                          does when its initialization fails (no exit handler of the launcher runs)
//   stack=N                the default thread stack size reported to JNI_GetDefaultJavaVMInitArgs
//   class=NAME:KIND        a loadable class (slashed name); KIND is one of
//                            public      public static main
//                            private     static main that is not public
//                            nomain      no static main, no exception
//                            nomain-exc  no static main, NoSuchMethodError pending
//                            throws      main throws
//                            exit=N      main ends the process with status N
//                            static-noargs       static main() only
//                            instance            main(String[]) of an instance only
//                            instance-noargs     main() of an instance only
//                            instance-privatector  main(String[]) of an instance, and a private constructor
//                            abstract-instance   main(String[]) of an instance of an abstract class
//                            signal=N    main ends as a signal's handler would: the shutdown hooks are told that
//                                        a signal began the shutdown, then the process ends with status N
//   version=throws|missing Version.print throws, or the Version class is not on the class path
//   watch=missing          the installation's shutdown hook class (zarn/misc/ShutdownCause) is not on the class
//                          path; otherwise its "watch" registers the hook, which calls the native method "noted"
//                          the launcher registered when the VM shuts down (main's end, an exit of the tool's own,
//                          or "signal=N")
//   encoding=NAME          the value of the platform-encoding property (none by default)
//                          (Charset.isSupported throws for an illegal NAME: empty, or with a blank, say)
//   jar=throws|no-manifest|no-attribute|MAINCLASS
//                          opening a JAR throws; it has no manifest; no Main-Class; or its Main-Class
//   fail=CALL              one JNI call fails with an exception pending: bytes (NewByteArray), utf
//                          (GetStringUTFChars), reflect (ToReflectedMethod), array (NewObjectArray)
//   detach=fail            DetachCurrentThread fails
//                          (GetEnv answers that the fake has no other interface than JNI: no tool interface)
//   load-ms=N, create-ms=N, findclass-ms=N
//                          loading the library, JNI_CreateJavaVM, and FindClass of a script class each take at
//                          least N milliseconds
//   archive=write|crash    at exit, as a real VM does, write the class-data archive that -XX:ArchiveClassesAtExit
//                          names, or the recording that -XX:AOTConfiguration names with -XX:AOTMode=record (and
//                          print "AOTConfiguration recorded: PATH" on its console); "crash" dies by
//                          SIGKILL halfway through the file
//   map=refuse             take no class from the archive that -XX:SharedArchiveFile or -XX:AOTCache names, as
//                          a VM does with one made under other options
//   classes=N              the tool's classes in the class-loading log that -Xlog:class+load=info:file=PATH asks
//                          for, besides ten of the VM's own (100 by default)
//   cache=fail|crash|full, cache-ms=N
//                          a VM created with -XX:AOTMode=create fails, is killed halfway through the cache, or
//                          takes N ms; "full": it writes the cache until the disk is full (a file-size limit of
//                          1 MiB it sets itself) and ends the process with status 1 at once, as a real VM does;
//                          otherwise it writes the cache and ends the process with status 0
//   fill=PATH              while the tool runs, fill the file system of PATH with a file there
//   swap=DIR:ASIDE:TARGET  while the tool runs, another user's move: DIR is renamed to ASIDE and a link to
//                          TARGET put in its place
//
// Record lines on VM creation: "create ...", "option <text>" for each option, "thread ...", "env <entry>" for
// each environment entry, "cmdline <word>" for each word of the process's argument vector; "archive map PATH:
// CONTENT" (or "missing") for the archive that -XX:SharedArchiveFile or -XX:AOTCache names; "archive wrote PATH"
// at exit; for a cache's creation "creation leads its session=1 nice=N", "creation fd N TARGET" for each open
// descriptor and "archive created PATH"; "natives CLASS NAME SIGNATURE" for each native method registered,
// "shutdown hook" when the installation's hook is registered and "shutdown by signal=0|1" when it runs.
#include <ctype.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "jni_decls.h"

extern char **environ;

namespace {

struct Object {
    std::string kind;   // "class", "string", "bytes", "array", "throwable", "jarfile", "manifest", "attributes", "method"
    std::string text;   // class name, string contents, exception text
    std::vector<jobject> elements;
    std::string classKind;  // for a main class: its KIND from the script
};

struct Method {
    std::string owner, name, signature;
};

std::map<std::string, std::string> script;    // single-valued words
std::map<std::string, std::string> classes;   // class name -> KIND
jobject pending = nullptr;

jobject New(const std::string &kind, const std::string &text = "") {
    return reinterpret_cast<jobject>(new Object{kind, text, {}, {}});
}
Object *O(jobject ref) { return reinterpret_cast<Object *>(ref); }

void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char *format, ...) {
    const char *path = getenv("FAKE_JVM_RECORD");
    if (path == nullptr) return;
    FILE *file = fopen(path, "a");
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

void LoadScript() {
    const char *text = getenv("FAKE_JVM_SCRIPT");
    std::string all = text != nullptr ? text : "";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string word = all.substr(start, end - start);
        size_t eq = word.find('=');
        if (!word.empty()) {
            std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
            if (key == "class") {
                size_t colon = value.find(':');
                classes[value.substr(0, colon)] = value.substr(colon + 1);
            } else {
                script[key] = value;
            }
        }
        start = end + 1;
    }
}

bool Says(const std::string &key, const std::string &value) {
    auto it = script.find(key);
    return it != script.end() && it->second == value;
}

void Throw(const std::string &text) { pending = New("throwable", text); }

// Takes at least as many milliseconds as the script's word `key` says (none when it is absent).
void TakeTime(const std::string &key) {
    auto it = script.find(key);
    if (it != script.end()) std::this_thread::sleep_for(std::chrono::milliseconds(atoi(it->second.c_str())));
}

// ---- the class-data archive ----

const char kArchiveContent[] = "fake class data\n";
const char kConfigurationContent[] = "fake aot configuration\n";
std::string archiveToWrite;  // what the VM writes at exit, the archive or the recording; empty for none
std::string contentToWrite;
bool console = true;         // -XX:-DisplayVMOutput switches the VM's console off
// The "vfprintf" option's hook, through which the VM's console goes when it is given.
int (*consoleHook)(FILE *, const char *, va_list) = nullptr;

// Prints on the VM's console: through the hook when there is one, else on standard output, unbuffered.
void Console(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Console(const char *format, ...) {
    if (!console) return;
    va_list args;
    va_start(args, format);
    if (consoleHook != nullptr) {
        consoleHook(stdout, format, args);
    } else {
        vprintf(format, args);
        fflush(stdout);
    }
    va_end(args);
}

std::string FileContent(const std::string &path) {
    std::string content;
    FILE *file = fopen(path.c_str(), "r");
    if (file == nullptr) return "missing";
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
    fclose(file);
    return content;
}

int ScriptNumber(const std::string &key, int otherwise) {
    auto it = script.find(key);
    return it != script.end() ? atoi(it->second.c_str()) : otherwise;
}

struct ArchiveOptions {
    std::string shared, atExit, cache, mode, configuration, classLog;
    bool console = true;
};

ArchiveOptions ReadArchiveOptions(const JavaVMInitArgs *args) {
    ArchiveOptions o;
    const std::pair<const char *, std::string *> values[] = {
        {"-XX:SharedArchiveFile=", &o.shared}, {"-XX:ArchiveClassesAtExit=", &o.atExit}, {"-XX:AOTCache=", &o.cache},
        {"-XX:AOTMode=", &o.mode}, {"-XX:AOTConfiguration=", &o.configuration},
        {"-Xlog:class+load=info:file=", &o.classLog}};
    for (int i = 0; i < args->nOptions; i++) {
        std::string option = args->options[i].optionString;
        for (const auto &[prefix, value] : values)
            if (option.rfind(prefix, 0) == 0) *value = option.substr(strlen(prefix));
        if (option == "-XX:-DisplayVMOutput") o.console = false;
    }
    o.classLog = o.classLog.substr(0, o.classLog.find(':'));
    return o;
}

// Writes `content` into `path` as a VM does, replacing the file; `crash` dies by SIGKILL halfway through.
bool WriteFile(const std::string &path, const std::string &content, bool crash) {
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0444);
    if (fd < 0) return false;
    size_t length = crash ? content.size() / 2 : content.size();
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, content.data() + done, length - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (crash) raise(SIGKILL);
    return close(fd) == 0 && done == length;
}

// The class-loading log: ten classes of the VM's own from its base archive (unless a cache was asked for and
// refused: the VM then shares nothing), then the tool's classes ("classes=N", 100 by default), from the archive
// when one was mapped.
void LogClasses(const ArchiveOptions &o, bool mapped) {
    if (o.classLog.empty()) return;
    FILE *log = fopen(o.classLog.c_str(), "a");
    if (log == nullptr) return;
    bool sharesNothing = !o.cache.empty() && !mapped;
    for (int i = 0; i < 10; i++)
        fprintf(log, "java.lang.C%d source: %s\n", i, sharesNothing ? "jrt:/java.base" : "shared objects file");
    const char *fromArchive = o.cache.empty() ? "shared objects file (top)" : "shared objects file";
    for (int i = 0, count = ScriptNumber("classes", 100); i < count; i++)
        fprintf(log, "tool.C%d source: %s\n", i, mapped ? fromArchive : "file:/tool.jar");
    fclose(log);
}

std::string DescriptorTarget(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    return length < 0 ? "closed" : std::string(target, length);
}

// What the process that creates a cache is: its session, priority and open files.
void RecordCreationProcess() {
    Record("creation leads its session=%d nice=%d", getsid(0) == getpid() ? 1 : 0, getpriority(PRIO_PROCESS, 0));
    for (int fd = 0; fd < 64; fd++) {
        std::string target = DescriptorTarget(fd);
        if (target != "closed") Record("creation fd %d %s", fd, target.c_str());
    }
}

// What a VM asked to create a cache does: it reads the recording, writes the cache and ends the process
// ("cache=fail": with an error instead; "cache=crash": killed halfway through; "cache-ms=N": after N ms).
// "cache=full": writes into `path` until a write fails, then ends the process as a VM that fails does.
[[noreturn]] void FillCache(const std::string &path) {
    struct rlimit limit = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    static char block[1 << 16];
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    printf("Error occurred during initialization of VM\n");
    fflush(stdout);
    _exit(1);
}

[[noreturn]] void CreateCache(const ArchiveOptions &o) {
    RecordCreationProcess();
    TakeTime("cache-ms");
    if (Says("cache", "full")) FillCache(o.cache);
    printf("Reading AOTConfiguration %s and writing AOTCache %s\n", o.configuration.c_str(), o.cache.c_str());
    if (FileContent(o.configuration) != kConfigurationContent || Says("cache", "fail") ||
        !WriteFile(o.cache, kArchiveContent, Says("cache", "crash"))) {
        printf("Error occurred during initialization of VM\n");
        exit(1);
    }
    printf("AOTCache creation is complete: %s\n", o.cache.c_str());
    Record("archive created %s", o.cache.c_str());
    exit(0);
}

// Reads the archive options as a VM does when it is created.
[[maybe_unused]] void OpenArchive(const JavaVMInitArgs *args) {
    ArchiveOptions o = ReadArchiveOptions(args);
    if (o.mode == "create") CreateCache(o);
    std::string mapped = !o.shared.empty() ? o.shared : o.cache;
    std::string content = mapped.empty() ? "" : FileContent(mapped);
    if (!mapped.empty()) Record("archive map %s: %s", mapped.c_str(), content.substr(0, content.find('\n')).c_str());
    LogClasses(o, content == kArchiveContent && !Says("map", "refuse"));
    console = o.console;
    if (!Says("archive", "write") && !Says("archive", "crash")) return;
    if (!o.atExit.empty()) {
        archiveToWrite = o.atExit;
        contentToWrite = kArchiveContent;
    } else if (o.mode == "record") {
        archiveToWrite = o.configuration;
        contentToWrite = kConfigurationContent;
    }
}

// What a VM does at exit when it was asked to write an archive or a recording; it ends the run with status 1
// when the write fails.
void WriteArchive() {
    if (archiveToWrite.empty()) return;
    std::string path = archiveToWrite;
    archiveToWrite.clear();
    if (!WriteFile(path, contentToWrite, Says("archive", "crash"))) {
        printf("Error occurred during initialization of VM\nUnable to write to shared archive file.\n");
        exit(1);
    }
    if (contentToWrite == kConfigurationContent) Console(" AOTConfiguration recorded: %s\n", path.c_str());
    fflush(stdout);
    Record("archive wrote %s", path.c_str());
}

// ---- the installation's shutdown hook ----

std::map<std::string, void *> natives;  // "CLASS.NAME" -> the function the launcher registered
jlong shutdownWatch = 0;
bool shutdownHook = false;

JNIEnv *Env();

// What a VM does when it shuts down: the shutdown hooks run (the installation's tells the launcher whether a
// signal's handler began the shutdown), then the VM writes what it was asked to write at exit.
void ShutDown(bool bySignal) {
    auto noted = natives.find("zarn/misc/ShutdownCause.noted");
    if (shutdownHook && noted != natives.end()) {
        shutdownHook = false;
        Record("shutdown by signal=%d", bySignal ? 1 : 0);
        reinterpret_cast<void (*)(JNIEnv *, jclass, jlong, jboolean)>(noted->second)(Env(), nullptr, shutdownWatch,
                                                                                  bySignal ? JNI_TRUE : JNI_FALSE);
    }
    WriteArchive();
}

// "fill=PATH" and "swap=DIR:ASIDE:TARGET": while the tool runs, something else fills the file system of PATH, or
// moves a directory aside and puts a link in its place.
void FillFileSystem() {
    auto swap = script.find("swap");
    if (swap != script.end()) {
        const std::string &words = swap->second;
        size_t first = words.find(':'), second = words.rfind(':');
        std::string dir = words.substr(0, first), aside = words.substr(first + 1, second - first - 1);
        if (rename(dir.c_str(), aside.c_str()) != 0 || symlink(words.substr(second + 1).c_str(), dir.c_str()) != 0)
            Record("swap failed");
    }
    auto it = script.find("fill");
    if (it == script.end()) return;
    int fd = open(it->second.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static char block[1 << 16];
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) close(fd);
}

const std::map<std::string, bool> &SystemClasses() {
    static const std::map<std::string, bool> known = {
        {"java/lang/String", true}, {"java/lang/System", true}, {"java/nio/charset/Charset", true},
        {"java/util/jar/JarFile", true}, {"zarn/misc/Version", true}, {"zarn/misc/ShutdownCause", true},
    };
    return known;
}

// ---- the JNIEnv functions the launcher calls ----

jclass FindClass(JNIEnv *, const char *name) {
    Record("findclass %s", name);
    bool missing = (strcmp(name, "zarn/misc/Version") == 0 && Says("version", "missing")) ||
                   (strcmp(name, "zarn/misc/ShutdownCause") == 0 && Says("watch", "missing"));
    bool system = SystemClasses().count(name) != 0 && !missing;
    if (system || classes.count(name) != 0) {
        jobject cls = New("class", name);
        if (classes.count(name) != 0) {
            O(cls)->classKind = classes[name];
            TakeTime("findclass-ms");
        }
        return cls;
    }
    Throw(std::string("java.lang.NoClassDefFoundError: ") + name);
    return nullptr;
}

// Defines a class from bytes, as the launcher does with its installation's version class.
jclass DefineClass(JNIEnv *, const char *name, jobject loader, const jbyte *, jsize length) {
    Record("defineclass %s loader=%s bytes=%d", name, loader == nullptr ? "boot" : "other", length);
    return New("class", name);
}

jmethodID MethodId(const std::string &owner, const char *name, const char *signature) {
    return reinterpret_cast<jmethodID>(new Method{owner, name, signature});
}
Method *M(jmethodID id) { return reinterpret_cast<Method *>(id); }

bool InstanceMain(const std::string &kind) { return kind.rfind("instance", 0) == 0 || kind == "abstract-instance"; }

// The main method's signature a class of the script has, and whether it is static.
std::string MainSignature(const std::string &kind) {
    return kind == "static-noargs" || kind == "instance-noargs" ? "()V" : "([Ljava/lang/String;)V";
}

jmethodID NoSuchMain(const char *signature) {
    Throw(std::string("java.lang.NoSuchMethodError: main") + signature);
    return nullptr;
}

jmethodID GetStaticMethodID(JNIEnv *, jclass cls, const char *name, const char *signature) {
    Object *c = O(cls);
    if (!c->classKind.empty() && strcmp(name, "main") == 0) {
        if (c->classKind == "nomain") return nullptr;
        if (c->classKind == "nomain-exc") {
            Throw("java.lang.NoSuchMethodError: main");
            return nullptr;
        }
        if (InstanceMain(c->classKind) || MainSignature(c->classKind) != signature) return NoSuchMain(signature);
    }
    return MethodId(c->text, name, signature);
}

jmethodID GetMethodID(JNIEnv *, jclass cls, const char *name, const char *signature) {
    const std::string &kind = O(cls)->classKind;
    if (!kind.empty() && strcmp(name, "main") == 0 && (!InstanceMain(kind) || MainSignature(kind) != signature))
        return NoSuchMain(signature);
    return MethodId(O(cls)->text, name, signature);
}

jclass GetObjectClass(JNIEnv *, jobject obj) {
    const std::string &kind = O(obj)->kind;
    if (kind == "manifest") return New("class", "java/util/jar/Manifest");
    if (kind == "attributes") return New("class", "java/util/jar/Attributes");
    if (kind == "method") return New("class", "java/lang/reflect/Method");
    return New("class", "java/lang/Object");
}

jobject ToReflectedMethod(JNIEnv *, jclass cls, jmethodID id, jboolean isStatic) {
    if (Says("fail", "reflect")) {
        Throw("java.lang.InternalError: reflection");
        return nullptr;
    }
    Record("reflect static=%d", isStatic);
    jobject method = New("method", M(id)->name);
    O(method)->classKind = O(cls)->classKind;
    return method;
}

jthrowable ExceptionOccurred(JNIEnv *) { return pending; }

jboolean ExceptionCheck(JNIEnv *) { return pending != nullptr ? JNI_TRUE : JNI_FALSE; }

void ExceptionDescribe(JNIEnv *) {
    if (pending == nullptr) return;
    Record("describe %s", O(pending)->text.c_str());
    fprintf(stderr, "fake exception: %s\n", O(pending)->text.c_str());
    pending = nullptr;
}

void ExceptionClear(JNIEnv *) { pending = nullptr; }

void DeleteLocalRef(JNIEnv *, jobject) {}

std::string Argument(va_list args) { return O(va_arg(args, jobject))->text; }

jobject NewObject(JNIEnv *, jclass cls, jmethodID id, ...) {
    va_list args;
    va_start(args, id);
    const std::string &owner = O(cls)->text;
    jobject result = nullptr;
    if (owner == "java/lang/String") {
        std::string bytes = Argument(args);
        bool withEncoding = M(id)->signature == "([BLjava/lang/String;)V";
        if (withEncoding) {
            Record("decode charset=%s", O(va_arg(args, jobject))->text.c_str());
        } else {
            Record("decode default");
        }
        result = New("string", bytes);
    } else if (M(id)->name == "<init>" && classes.count(owner) != 0) {
        Record("new %s", owner.c_str());
        result = New("instance", owner);
        O(result)->classKind = classes[owner];
    } else if (owner == "java/util/jar/JarFile") {
        std::string path = Argument(args);
        Record("jarfile %s", path.c_str());
        if (Says("jar", "throws")) Throw("java.io.IOException: cannot open " + path);
        else result = New("jarfile", path);
    }
    va_end(args);
    return result;
}

jobject CallObjectMethod(JNIEnv *, jobject obj, jmethodID id, ...) {
    const std::string &name = M(id)->name;
    auto jar = script.find("jar");
    std::string jarSays = jar != script.end() ? jar->second : "no-attribute";
    if (name == "getManifest") return jarSays == "no-manifest" ? nullptr : New("manifest");
    if (name == "getMainAttributes") return New("attributes");
    if (name == "getName" && O(obj)->kind == "class") {
        std::string dotted = O(obj)->text;
        for (char &c : dotted)
            if (c == '/') c = '.';
        return New("string", dotted);
    }
    if (name == "getValue") {
        va_list args;
        va_start(args, id);
        std::string attribute = Argument(args);
        va_end(args);
        Record("getvalue %s", attribute.c_str());
        return jarSays == "no-attribute" ? nullptr : New("string", jarSays);
    }
    (void)obj;
    return nullptr;
}

void RunMain(Object *cls, jobject argsArray);

// The modifiers of a reflected main method or constructor, or of a class: public unless the script says
// otherwise, main static unless of an instance.
jint CallIntMethod(JNIEnv *, jobject obj, jmethodID id, ...) {
    if (M(id)->name != "getModifiers") return 0;
    const Object *target = O(obj);
    const std::string &kind = target->classKind;
    if (target->kind == "class") return kind == "abstract-instance" ? 0x401 : 0x1;
    if (target->text == "<init>") return kind == "instance-privatector" ? 0x2 : 0x1;
    if (kind == "private") return 0xa;  // static and private
    return InstanceMain(kind) ? 0x1 : 0x9;
}

void CallVoidMethod(JNIEnv *, jobject obj, jmethodID id, ...) {
    if (M(id)->name != "main") return;
    va_list args;
    va_start(args, id);
    jobject argsArray = M(id)->signature == "()V" ? nullptr : va_arg(args, jobject);
    va_end(args);
    Record("instance main");
    RunMain(O(obj), argsArray);
}

jobject CallStaticObjectMethod(JNIEnv *, jclass, jmethodID id, ...) {
    if (M(id)->name != "getProperty") return nullptr;
    va_list args;
    va_start(args, id);
    std::string property = Argument(args);
    va_end(args);
    Record("getproperty %s", property.c_str());
    auto value = script.find("encoding");
    return value != script.end() ? New("string", value->second) : nullptr;
}

// A charset name the class library accepts: a letter or digit, then letters, digits and "-+:_.".
bool LegalCharsetName(const std::string &name) {
    if (name.empty() || !isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!isalnum(c) && strchr("-+:_.", c) == nullptr) return false;
    return true;
}

jboolean CallStaticBooleanMethod(JNIEnv *, jclass, jmethodID id, ...) {
    if (M(id)->name != "isSupported") return JNI_FALSE;
    va_list args;
    va_start(args, id);
    jobject name = va_arg(args, jobject);
    va_end(args);
    if (name == nullptr) {  // as current VMs do
        Record("issupported null");
        Throw("java.lang.IllegalArgumentException: Null charset name");
        return JNI_FALSE;
    }
    Record("issupported %s", O(name)->text.c_str());
    const std::string &text = O(name)->text;
    if (!LegalCharsetName(text)) {  // as real VMs do, rather than answering false
        Throw("java.nio.charset.IllegalCharsetNameException: " + text);
        return JNI_FALSE;
    }
    return text == "UTF-8" || text == "ISO-8859-1" || text == "US-ASCII" ? JNI_TRUE : JNI_FALSE;
}

void RunMain(Object *cls, jobject argsArray) {
    FillFileSystem();
    if (argsArray == nullptr) {
        Record("main %s without arguments", cls->text.c_str());
    } else {
        Object *array = O(argsArray);
        Record("main %s argc=%zu", cls->text.c_str(), array->elements.size());
        for (size_t i = 0; i < array->elements.size(); i++)
            Record("arg[%zu]=%s", i, O(array->elements[i])->text.c_str());
    }
    if (cls->classKind == "throws") Throw("java.lang.IllegalStateException: thrown by main");
    bool signal = cls->classKind.rfind("signal=", 0) == 0;
    if (signal || cls->classKind.rfind("exit=", 0) == 0) {
        ShutDown(signal);
        exit(atoi(cls->classKind.c_str() + cls->classKind.find('=') + 1));
    }
}

void CallStaticVoidMethod(JNIEnv *, jclass cls, jmethodID id, ...) {
    const Method *method = M(id);
    if (method->owner == "zarn/misc/Version" && method->name.rfind("print", 0) == 0) {
        bool toStandardOutput = method->name == "printToStandardOutput";
        Record("version %s", method->name.c_str());
        if (Says("version", "throws")) Throw("java.lang.RuntimeException: version");
        else fprintf(toStandardOutput ? stdout : stderr, "fake VM version 1.0\n");
        return;
    }
    if (method->owner == "zarn/misc/ShutdownCause" && method->name == "watch") {
        va_list args;
        va_start(args, id);
        shutdownWatch = va_arg(args, jlong);
        va_end(args);
        shutdownHook = true;
        Record("shutdown hook");
        return;
    }
    if (method->name == "main") {
        va_list args;
        va_start(args, id);
        jobject argsArray = method->signature == "()V" ? nullptr : va_arg(args, jobject);
        va_end(args);
        RunMain(O(cls), argsArray);
    }
}

jint RegisterNatives(JNIEnv *, jclass cls, const JNINativeMethod *methods, jint count) {
    for (jint i = 0; i < count; i++) {
        Record("natives %s %s %s", O(cls)->text.c_str(), methods[i].name, methods[i].signature);
        natives[O(cls)->text + "." + methods[i].name] = methods[i].fnPtr;
    }
    return JNI_OK;
}

jstring NewStringUTF(JNIEnv *, const char *utf) { return New("string", utf); }

const char *GetStringUTFChars(JNIEnv *, jstring s, jboolean *isCopy) {
    if (isCopy != nullptr) *isCopy = JNI_FALSE;
    if (Says("fail", "utf")) {
        Throw("java.lang.OutOfMemoryError: utf");
        return nullptr;
    }
    return O(s)->text.c_str();
}

void ReleaseStringUTFChars(JNIEnv *, jstring, const char *) { Record("release utf"); }

jobjectArray NewObjectArray(JNIEnv *, jsize length, jclass, jobject) {
    if (Says("fail", "array")) {
        Throw("java.lang.OutOfMemoryError: array");
        return nullptr;
    }
    jobject array = New("array");
    O(array)->elements.assign(length, nullptr);
    return array;
}

void SetObjectArrayElement(JNIEnv *, jobjectArray array, jsize index, jobject value) {
    O(array)->elements.at(index) = value;
}

jbyteArray NewByteArray(JNIEnv *, jsize length) {
    if (Says("fail", "bytes")) {
        Throw("java.lang.OutOfMemoryError: bytes");
        return nullptr;
    }
    return New("bytes", std::string(length, '\0'));
}

void SetByteArrayRegion(JNIEnv *, jbyteArray array, jsize start, jsize length, const jbyte *bytes) {
    O(array)->text.replace(start, length, reinterpret_cast<const char *>(bytes), length);
}

// ---- the JavaVM functions ----

jint DestroyJavaVM(JavaVM *) {
    Record("destroy");
    ShutDown(false);
    return JNI_OK;
}

jint DetachCurrentThread(JavaVM *) {
    Record("detach");
    if (pending != nullptr) {  // what a VM does with an exception the main method threw
        fprintf(stderr, "Exception in thread \"main\" %s\n", O(pending)->text.c_str());
        pending = nullptr;
    }
    return Says("detach", "fail") ? JNI_ERR : JNI_OK;
}

// The fake offers no interface but the JNI of its threads, as a VM without the tool interface.
jint GetEnv(JavaVM *, void **env, jint version) {
    Record("getenv %#x", static_cast<unsigned>(version));
    *env = nullptr;
    return JNI_EVERSION;
}

JNINativeInterface_ nativeTable;
JNIInvokeInterface_ invokeTable;
[[maybe_unused]] JNIEnv envPointer = &nativeTable;
[[maybe_unused]] JavaVM vmPointer = &invokeTable;

JNIEnv *Env() { return &envPointer; }

[[maybe_unused]] void FillTables() {
    nativeTable = JNINativeInterface_{};
    nativeTable.DefineClass = DefineClass;
    nativeTable.FindClass = FindClass;
    nativeTable.ToReflectedMethod = ToReflectedMethod;
    nativeTable.ExceptionOccurred = ExceptionOccurred;
    nativeTable.ExceptionCheck = ExceptionCheck;
    nativeTable.ExceptionDescribe = ExceptionDescribe;
    nativeTable.ExceptionClear = ExceptionClear;
    nativeTable.DeleteLocalRef = DeleteLocalRef;
    nativeTable.NewObject = NewObject;
    nativeTable.GetObjectClass = GetObjectClass;
    nativeTable.GetMethodID = GetMethodID;
    nativeTable.CallObjectMethod = CallObjectMethod;
    nativeTable.CallIntMethod = CallIntMethod;
    nativeTable.CallVoidMethod = CallVoidMethod;
    nativeTable.GetStaticMethodID = GetStaticMethodID;
    nativeTable.CallStaticObjectMethod = CallStaticObjectMethod;
    nativeTable.CallStaticBooleanMethod = CallStaticBooleanMethod;
    nativeTable.CallStaticVoidMethod = CallStaticVoidMethod;
    nativeTable.NewStringUTF = NewStringUTF;
    nativeTable.GetStringUTFChars = GetStringUTFChars;
    nativeTable.ReleaseStringUTFChars = ReleaseStringUTFChars;
    nativeTable.NewObjectArray = NewObjectArray;
    nativeTable.SetObjectArrayElement = SetObjectArrayElement;
    nativeTable.NewByteArray = NewByteArray;
    nativeTable.SetByteArrayRegion = SetByteArrayRegion;
    nativeTable.RegisterNatives = RegisterNatives;
    invokeTable = JNIInvokeInterface_{};
    invokeTable.DestroyJavaVM = DestroyJavaVM;
    invokeTable.DetachCurrentThread = DetachCurrentThread;
    invokeTable.GetEnv = GetEnv;
}

[[maybe_unused]] void RecordThread() {
    pthread_attr_t attributes;
    size_t stackSize = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
    }
    bool primordial = syscall(SYS_gettid) == getpid();
    Record("thread primordial=%d stacksize=%zu", primordial ? 1 : 0, stackSize);
}

[[maybe_unused]] void RecordEnvironment() {
    for (char **entry = environ; *entry != nullptr; entry++) Record("env %s", *entry);
}

// The argument vector the process image that creates the VM was started with.
[[maybe_unused]] void RecordCommandLine() {
    FILE *file = fopen("/proc/self/cmdline", "r");
    if (file == nullptr) return;
    std::string word;
    for (int c; (c = fgetc(file)) != EOF;) {
        if (c != '\0') {
            word += static_cast<char>(c);
            continue;
        }
        Record("cmdline %s", word.c_str());
        word.clear();
    }
    fclose(file);
}

}  // namespace

extern "C" {

#ifndef FAKE_JVM_WITHOUT_CREATE
__attribute__((visibility("default"))) jint JNI_CreateJavaVM(JavaVM **pvm, void **penv, void *argsPointer) {
    LoadScript();
    const auto *args = static_cast<const JavaVMInitArgs *>(argsPointer);
    Record("create version=0x%08x ignoreUnrecognized=%d nOptions=%d", args->version, args->ignoreUnrecognized,
           args->nOptions);
    for (int i = 0; i < args->nOptions; i++) {
        Record("option %s", args->options[i].optionString);
        if (strcmp(args->options[i].optionString, "vfprintf") == 0)
            consoleHook = reinterpret_cast<int (*)(FILE *, const char *, va_list)>(args->options[i].extraInfo);
    }
    RecordThread();
    RecordEnvironment();
    RecordCommandLine();
    TakeTime("create-ms");
    OpenArchive(args);
    if (Says("create", "fail")) return JNI_ERR;
    if (Says("create", "exit")) {
        Console("Error occurred during initialization of VM\n");
        _exit(1);
    }
    FillTables();
    *pvm = &vmPointer;
    *penv = &envPointer;
    return JNI_OK;
}
#endif

#ifndef FAKE_JVM_WITHOUT_DEFAULTS
__attribute__((visibility("default"))) jint JNI_GetDefaultJavaVMInitArgs(void *argsPointer) {
    LoadScript();
    auto *args = static_cast<JniInitArgs11 *>(argsPointer);
    Record("defaults version=0x%08x", args->version);
    auto stack = script.find("stack");
    args->javaStackSize = stack != script.end() ? atoi(stack->second.c_str()) : 0;
    return JNI_OK;
}
#endif

}  // extern "C"

// Runs when the launcher loads the library, perhaps before the script's table exists: reads the word itself.
__attribute__((constructor)) static void Loaded() {
    const char *script = getenv("FAKE_JVM_SCRIPT");
    const char *word = script != nullptr ? strstr(script, "load-ms=") : nullptr;
    if (word != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(atoi(word + 8)));
}

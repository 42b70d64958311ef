#include "class_data_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "class_data_decision.h"
#include "file_read.h"
#include "launcher.h"
#include "option_list.h"
#include "vm_release.h"
#include "strov.h"

// This project's directory in the user's cache directory.
static const char kProjectDirectory[] = "zarn-launcher";
// A run that may write an archive needs this much free space: a VM that runs out of space while it writes its
// archive at exit ends the run with an error (both VMs of the machine do).
static const unsigned long long kRoomToWrite = 512ULL << 20;
static const int kStampSize = 192;

// The archive's files, and what the run asked of the VM, for the work at exit. Written before the VM exists;
// read by the exit handler, which may run on the VM's thread once the first thread only waits. The one
// file-level state of the store, since an exit handler takes no arguments.
struct ArchiveFiles {
    ArchiveAction chosenAction = kActionNone;
    char archivePath[kPathSize] = "";
    char stampPath[kPathSize] = "";
    char stampTemporaryPath[kPathSize] = "";  // the stamp is written there and renamed into place
    char lockPath[kPathSize] = "";
    char writtenPath[kPathSize] = "";    // where a VM that writes at exit puts the archive before it is moved
    char stampAtStart[kStampSize] = "";  // the stamp of the archive the run started with; empty when none
    int lockFd = -1;                     // held until the process ends by the run that may write
    int archiveFd = -1;                  // the checked archive, kept open: the VM maps it through /proc/self/fd
    char checkedPath[64] = "";           // "/proc/self/fd/N" of archiveFd
};
static ArchiveFiles files;

// The VM options of the run as the VM will read them: the plan's option list between the words of the two
// environment variables that the VM reads itself.
struct OptionScan {
    const char *classPath;  // the class path the VM receives
    const char *culprit;    // the first option that rules an archive out
    ArchiveOptionKind culpritKind;
    bool userLogsSharing;
};

static void ScanOption(const char *option, OptionScan *scan) {
    ArchiveOptionKind kind = ClassifyVmOption(option);
    if ((kind == kOptionSharing || kind == kOptionExcludes) && scan->culprit == nullptr) {
        scan->culprit = option;
        scan->culpritKind = kind;
    }
    if (kind == kOptionLogsSharing) scan->userLogsSharing = true;
}

// The VM reads these variables itself, around the launcher's options; a class path among their words counts
// like one on the command line.
static void ScanEnvironmentOptions(const char *name, OptionScan *scan) {
    const char *value = getenv(name);
    if (value == nullptr) return;
    // The words are kept: the scan may point into them.
    char *words = STROV_StringDup(value);
    char *rest = nullptr;
    for (char *word = strtok_r(words, " \t\r\n", &rest); word != nullptr; word = strtok_r(nullptr, " \t\r\n", &rest)) {
        if (StartsWith(word, "-Djava.class.path=")) scan->classPath = word + strlen("-Djava.class.path=");
        ScanOption(word, scan);
    }
}

static OptionScan ScanRunOptions(const LaunchPlan &plan) {
    OptionScan scan = {"", nullptr, kOptionNeutral, false};
    ScanEnvironmentOptions("JAVA_TOOL_OPTIONS", &scan);
    if (plan.classPath != nullptr) scan.classPath = plan.classPath;
    for (int i = 0; i < plan.numOptions; i++) ScanOption(plan.options[i].optionString, &scan);
    ScanEnvironmentOptions("_JAVA_OPTIONS", &scan);
    return scan;
}

// Reads at most size - 1 bytes of a regular file (of this user, when `ownFile`) into `buffer`, ended with a 0.
// Returns false when the file is not there or not such a file.
static bool ReadSmallFile(const char *path, char *buffer, size_t size, bool ownFile) {
    FileReadRules rules = {};
    rules.limit = size - 1;
    rules.regularOnly = true;
    rules.nonBlocking = true;
    rules.noFollow = true;
    rules.ownedByUser = ownFile;
    rules.truncate = true;
    FileText file;
    if (ReadBoundedFile(path, rules, &file) != kFileRead) return false;
    memcpy(buffer, file.text, file.length + 1);
    STROV_MemFree(file.text);
    return true;
}

static bool JoinPath(char *buffer, size_t size, const char *directory, const char *name) {
    int length = snprintf(buffer, size, "%s/%s", directory, name);
    return length > 0 && static_cast<size_t>(length) < size;
}

// Cuts `levels` components off the end of `path`.
static void Parent(char *path, int levels) {
    for (int i = 0; i < levels; i++) {
        char *slash = strrchr(path, '/');
        if (slash == nullptr) return;
        *slash = '\0';
    }
}

// The release of the VM whose library's real path is `vmLibrary`. Returns null, or why it is unknown.
static const char *VmReleaseOf(const char *vmLibrary, VmRelease *release, const char **detail) {
    char path[kPathSize];
    VmReleaseStatus status = ReadVmRelease(vmLibrary, release, path, sizeof path);
    if (status == kReleaseRead) return nullptr;
    *detail = STROV_StringDup(path);
    if (status == kReleasePathTooLong) return "the VM's release file has too long a path";
    return status == kReleaseNoFile ? "the VM's installation has no release file" : "the VM's release file names no release";
}

static bool Later(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Raises *newest to the file's modification or change time, whichever is later: a package upgrade may keep a
// file's old modification time, but not its change time.
static void Newest(const struct stat &st, struct timespec *newest) {
    if (Later(st.st_mtim, *newest)) *newest = st.st_mtim;
    if (Later(st.st_ctim, *newest)) *newest = st.st_ctim;
}

static bool EmptyDirectory(const char *path) {
    DIR *directory = opendir(path);
    if (directory == nullptr) return false;
    bool empty = true;
    for (struct dirent *entry; empty && (entry = readdir(directory)) != nullptr;)
        empty = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
    closedir(directory);
    return empty;
}

// Checks the class path the VM receives: both VMs fail the run when they write an archive while a class-path
// entry is a non-empty directory. Raises *newest to the latest time among the entries.
static const char *CheckClassPath(const char *classPath, struct timespec *newest, const char **detail) {
    for (const char *entry = classPath;;) {
        size_t length = strcspn(entry, ":");
        char path[kPathSize];
        if (length >= sizeof path) return "a class-path entry is too long";
        // An empty entry is the current directory.
        snprintf(path, sizeof path, "%.*s", length == 0 ? 1 : static_cast<int>(length), length == 0 ? "." : entry);
        struct stat st;
        if (stat(path, &st) == 0) {
            Newest(st, newest);
            if (S_ISDIR(st.st_mode) && !EmptyDirectory(path)) {
                *detail = STROV_StringDup(path);
                return "a class-path entry is a directory with files, for which the VM writes no archive";
            }
        }
        if (entry[length] == '\0') return nullptr;
        entry += length + 1;
    }
}

// Makes sure that `path` is a directory that only this user can change, creating it (mode 0700) when missing.
// Its parent must exist. `strict`: the directory must belong to this user and be a directory itself, not a
// link; otherwise it may also belong to root, and may be writable by others when it is sticky.
static const char *TrustedDirectory(const char *path, bool strict) {
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return "the directory cannot be created";
    struct stat st;
    if ((strict ? lstat(path, &st) : stat(path, &st)) != 0 || !S_ISDIR(st.st_mode)) return "not a directory";
    if (st.st_uid != geteuid() && (strict || st.st_uid != 0)) return "the directory belongs to another user";
    bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (strict || (st.st_mode & S_ISVTX) == 0)) return "the directory is writable by other users";
    return nullptr;
}

// The project's directory in the user's cache directory: "XDG_CACHE_HOME" when it is an absolute path, else
// "$HOME/.cache".
static const char *CacheDirectory(char *directory, size_t size, const char **detail) {
    char base[kPathSize];
    const char *cache = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    int length;
    if (cache != nullptr && cache[0] == '/') length = snprintf(base, sizeof base, "%s", cache);
    else if (home != nullptr && home[0] == '/') length = snprintf(base, sizeof base, "%s/.cache", home);
    else return "neither XDG_CACHE_HOME nor HOME names a directory";
    if (length <= 0 || static_cast<size_t>(length) >= sizeof base || !JoinPath(directory, size, base, kProjectDirectory))
        return "the cache directory's path is too long";
    *detail = STROV_StringDup(directory);
    // The VMs read ':' in an archive option as a list separator.
    if (strpbrk(directory, ":%") != nullptr) return "the VM's archive options cannot carry ':' or '%' in a path";
    const char *why = TrustedDirectory(base, false);
    if (why != nullptr) *detail = STROV_StringDup(base);
    else why = TrustedDirectory(directory, true);
    if (why == nullptr) *detail = nullptr;
    return why;
}

static bool NameFiles(const char *directory, const char *vmLibrary, const char *vmRelease, const char *classPath,
                      const char *executable, const char *launcherVersion) {
    const char *slash = executable != nullptr ? strrchr(executable, '/') : nullptr;
    const char *launcherName = slash != nullptr ? slash + 1 : "launcher";
    char name[256];
    if (!ArchiveFileName(launcherName, vmRelease, ArchiveKeyHash(vmLibrary, classPath), launcherVersion, name,
                         sizeof name))
        return false;
    if (!JoinPath(files.archivePath, sizeof files.archivePath, directory, name)) return false;
    int lengths[] = {
        snprintf(files.stampPath, sizeof files.stampPath, "%s.stamp", files.archivePath),
        snprintf(files.lockPath, sizeof files.lockPath, "%s.lock", files.archivePath),
        snprintf(files.writtenPath, sizeof files.writtenPath, "%s.tmp", files.archivePath),
        snprintf(files.stampTemporaryPath, sizeof files.stampTemporaryPath, "%s.stamp.tmp", files.archivePath),
    };
    for (int length : lengths)
        if (length <= 0 || length >= kPathSize) return false;
    return true;
}

// Only the run holding the lock may create or replace the archive; it holds it until the process ends.
static bool TakeLock(void) {
    int fd = open(files.lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    files.lockFd = fd;
    return true;
}

// The stamp records the archive's identity and times as they were when it was finished.
static void FormatStamp(const struct stat &st, char *buffer, size_t size) {
    snprintf(buffer, size, "class-data stamp 1 dev %llu inode %llu size %lld modified %lld.%09ld changed %lld.%09ld\n",
             static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
             static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
             static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
}

static bool WriteStamp(const char *stamp) {
    int fd = open(files.stampTemporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t length = strlen(stamp);
    bool written = write(fd, stamp, length) == static_cast<ssize_t>(length);
    written = close(fd) == 0 && written;
    if (written && rename(files.stampTemporaryPath, files.stampPath) == 0) return true;
    unlink(files.stampTemporaryPath);
    return false;
}

// Opens the archive and checks it against its stamp and against what it was made from. Returns null when it can
// be mapped (its descriptor kept open, the stamp it started with kept), else why not.
static const char *CheckArchive(const struct timespec &newest) {
    int fd = open(files.archivePath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "no archive yet" : "the archive cannot be opened";
    struct stat st;
    char expected[kStampSize];
    char stamp[kStampSize];
    const char *why = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        why = "the archive is not a file of this user";
    } else {
        FormatStamp(st, expected, sizeof expected);
        if (!ReadSmallFile(files.stampPath, stamp, sizeof stamp, true) || strcmp(stamp, expected) != 0)
            why = "the archive does not match its stamp";
        else if (Later(newest, st.st_mtim))
            why = "the archive is older than the tool's class path or the VM";
    }
    if (why != nullptr) {
        close(fd);
        return why;
    }
    files.archiveFd = fd;
    snprintf(files.stampAtStart, sizeof files.stampAtStart, "%s", expected);
    return nullptr;
}

// Removes what the VM must not map, before a run that writes a new archive.
static bool RemoveArchive(const char *why) {
    unlink(files.stampPath);
    bool existed = unlink(files.archivePath) == 0;
    struct stat st;
    if (lstat(files.archivePath, &st) == 0) return false;
    if (existed && _launcher_debug) printf("Class-data archive: removed %s: %s\n", files.archivePath, why);
    return true;
}

static bool RoomToWrite(const char *directory) {
    struct statvfs fs;
    return statvfs(directory, &fs) == 0 &&
           static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >= kRoomToWrite;
}

// "/proc/self/fd/N" of the checked archive: the VM then maps exactly the file the launcher checked, even if
// another run replaces the archive in the meantime.
static bool CheckedArchivePath(char *buffer, size_t size) {
    snprintf(buffer, size, "/proc/self/fd/%d", files.archiveFd);
    struct stat viaProc, direct;
    return stat(buffer, &viaProc) == 0 && fstat(files.archiveFd, &direct) == 0 && viaProc.st_dev == direct.st_dev &&
           viaProc.st_ino == direct.st_ino;
}

// At exit, after the VM has written its archive: the new archive gets its stamp. A run that asked for
// "-XX:ArchiveClassesAtExit" first moves the complete file into place.
static void FinishClassDataArchive(void) {
    struct stat st;
    if (files.chosenAction == kActionWriteAtExit) {
        bool complete = lstat(files.writtenPath, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                        st.st_uid == geteuid();
        if (!complete || rename(files.writtenPath, files.archivePath) != 0) {
            unlink(files.writtenPath);
            if (_launcher_debug) printf("Class-data archive: %s not created, the VM wrote none\n", files.archivePath);
            return;
        }
    }
    if (lstat(files.archivePath, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || st.st_uid != geteuid())
        return;
    char stamp[kStampSize];
    FormatStamp(st, stamp, sizeof stamp);
    if (strcmp(stamp, files.stampAtStart) == 0) return;  // the VM mapped the archive and left it as it was
    if (WriteStamp(stamp) && _launcher_debug) printf("Class-data archive: created %s\n", files.archivePath);
}

// The facts of the VM's installation and of the class path, read without writing anything. `newest` becomes
// the latest time of the VM library and the class-path entries: an archive older than that was made from
// something else.
static void GatherVmFacts(const char *jvmpath, const char *classPath, ArchiveFacts *facts, char *vmLibrary,
                          char *vmRelease, size_t vmReleaseSize, struct timespec *newest) {
    facts->gathered = kGatheredVm;
    if (realpath(jvmpath, vmLibrary) == nullptr) {
        facts->vmProblem = "the VM library's real path is unknown";
        return;
    }
    VmRelease release;
    facts->vmProblem = VmReleaseOf(vmLibrary, &release, &facts->vmDetail);
    if (facts->vmProblem != nullptr) return;
    snprintf(vmRelease, vmReleaseSize, "%s", release.name);
    facts->feature = release.feature;
    facts->vmRelease = STROV_StringDup(vmRelease);
    facts->mode = ArchiveModeOfRelease(facts->feature);
    // Without its base archive a VM refuses to write a dynamic one, and VM 17 then refuses to start.
    char vmDirectory[kPathSize];
    char baseArchive[kPathSize];
    snprintf(vmDirectory, sizeof vmDirectory, "%s", vmLibrary);
    Parent(vmDirectory, 1);
    struct stat st;
    facts->baseArchive = JoinPath(baseArchive, sizeof baseArchive, vmDirectory, "classes.jsa") &&
                         stat(baseArchive, &st) == 0 && S_ISREG(st.st_mode);
    facts->baseArchivePath = STROV_StringDup(baseArchive);
    if (stat(vmLibrary, &st) == 0) Newest(st, newest);
    facts->classPathProblem = CheckClassPath(classPath, newest, &facts->classPathDetail);
}

// The facts of the store: the cache directory (made when missing), the archive's files, the lock and the
// archive found there.
static void GatherStoreFacts(const char *vmLibrary, const char *vmRelease, const char *classPath,
                             const char *executable, const char *launcherVersion, const struct timespec &newest,
                             ArchiveFacts *facts) {
    facts->gathered = kGatheredStore;
    char directory[kPathSize];
    facts->storeProblem = CacheDirectory(directory, sizeof directory, &facts->storeDetail);
    if (facts->storeProblem != nullptr) return;
    if (!NameFiles(directory, vmLibrary, vmRelease, classPath, executable, launcherVersion)) {
        facts->storeProblem = "the archive's path is too long";
        return;
    }
    facts->archivePath = files.archivePath;
    facts->writtenPath = files.writtenPath;
    facts->holder = TakeLock();
    facts->invalidReason = CheckArchive(newest);
    facts->valid = facts->invalidReason == nullptr;
    facts->room = facts->holder && RoomToWrite(directory);
    if (facts->valid && CheckedArchivePath(files.checkedPath, sizeof files.checkedPath))
        facts->checkedPath = files.checkedPath;
}

// Gathers the facts step by step, as far as the decision needs them, and decides.
static ArchiveDecision Decide(const LauncherDefinition &definition, const Installation &installation,
                              const LaunchPlan &plan, ArchiveFacts *facts) {
    facts->runsTool = !plan.printVersion && (plan.classname != nullptr || plan.jarfile != nullptr);
    facts->setId = getuid() != geteuid() || getgid() != getegid();
    OptionScan scan = ScanRunOptions(plan);
    facts->culprit = scan.culprit;
    facts->culpritKind = scan.culpritKind;
    facts->userLogsSharing = scan.userLogsSharing;
    ArchiveDecision decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    char vmLibrary[kPathSize];
    char vmRelease[128];
    struct timespec newest = {0, 0};
    GatherVmFacts(installation.jvmpath, scan.classPath, facts, vmLibrary, vmRelease, sizeof vmRelease, &newest);
    decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    GatherStoreFacts(vmLibrary, vmRelease, scan.classPath, installation.execname, definition.launcherVersion, newest,
                     facts);
    return DecideArchive(*facts);
}

// Carries the decision out: removes what the VM must not map, adds the options, and has the new archive
// finished at exit. Returns null, or why nothing was added after all (with a detail).
static const char *Carry(const ArchiveFacts &facts, const ArchiveDecision &decision, LaunchPlan *plan,
                         const char **detail) {
    if (decision.action != kActionMap && !facts.valid && !RemoveArchive(facts.invalidReason)) {
        *detail = files.archivePath;
        return "the old archive cannot be removed";
    }
    if (decision.action == kActionWriteAtExit) unlink(files.writtenPath);
    for (int i = 0; i < decision.vmOptionCount; i++) AddOption(plan, decision.vmOptions[i]);
    if (_launcher_debug)
        printf("Class-data archive: %s %s%s\n", decision.maps ? "mapping" : "creating", files.archivePath,
               decision.maps ? "" : " at exit");
    files.chosenAction = decision.action;
    if (decision.action != kActionMap) atexit(FinishClassDataArchive);
    return nullptr;
}

void AddClassDataArchiveOptions(const LauncherDefinition &definition, const Installation &installation,
                                LaunchPlan *plan) {
    bool wanted = plan->classDataArchiveSwitch != 0 ? plan->classDataArchiveSwitch > 0
                                                    : definition.classDataArchiveBuiltIn;
    if (!wanted) return;
    ArchiveFacts facts;
    ArchiveDecision decision = Decide(definition, installation, *plan, &facts);
    const char *why = decision.reason;
    const char *detail = decision.detail;
    if (decision.action != kActionNone) why = Carry(facts, decision, plan, &detail);
    if (why == nullptr || !_launcher_debug) return;
    if (detail != nullptr) printf("Class-data archive: none, %s: %s\n", why, detail);
    else printf("Class-data archive: none, %s\n", why);
}

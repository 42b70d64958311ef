#include "class_data_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "class_data_background.h"
#include "class_data_decision.h"
#include "class_data_files.h"
#include "trace.h"
#include "text.h"
#include "file_read.h"
#include "option_list.h"
#include "strov.h"
#include "vm_release.h"

// This project's directory in the user's cache directory.
static const char kProjectDirectory[] = "zarn-launcher";
// A run that may create an archive needs this much free space, and a file-size limit at least as large: a VM
// that cannot write all of what it records ends the run with an error (both VMs of the machine do).
static const unsigned long long kRoomToWrite = 512ULL << 20;

// What the run knows of its archive, and what its exit handler needs: handed to the handler by on_exit, so
// that no state outlives main's frames but this record.
struct RunFiles {
    ArchiveMode mode = kArchiveUnsupported;
    ArchiveAction action = kActionNone;
    ArchivePaths paths;
    int lockFd = -1;            // held until the process ends by the run that may write
    int archiveFd = -1;         // the checked archive, kept open: the VM maps it through /proc/self/fd
    int temporaryFd = -1;       // made before the run, written at exit
    int stampTemporaryFd = -1;
    int writtenFd = -1;         // the memory file a VM writing at exit writes the archive into
    int configFd = -1;          // the memory file a recording VM writes its configuration into
    int logFd = -1;             // the memory file the VM logs the classes it loads into
    uint64_t madeFrom = 0;
    long madeWith = 0;          // the classes of the run that made the mapped archive
    AttemptRecord attempt;
    char vmLibrary[kPathSize];  // the real path
    const char *classPath = "";
    CreationOrder order;        // what a background creation is given
};

// The VM options of the run as the VM will read them: the plan's option list between the words of the two
// environment variables that the VM reads itself.
struct OptionScan {
    const char *classPath;  // the class path the VM receives
    const char *culprit;    // the first option that rules an archive out
    ArchiveOptionKind culpritKind;
    bool userLogsSharing;
    const char *printer;
    bool compressedOopsMayBeOff;
    const char **shaping;   // the options that shape an archive, in order
    int shapingCount;
    int shapingSize;
};

static void AddShaping(OptionScan *scan, const char *option) {
    if (scan->shapingCount == scan->shapingSize) {
        int size = scan->shapingSize == 0 ? 8 : scan->shapingSize * 2;
        auto **larger = static_cast<const char **>(STROV_MemAlloc(size * sizeof(char *)));
        for (int i = 0; i < scan->shapingCount; i++) larger[i] = scan->shaping[i];
        scan->shaping = larger;
        scan->shapingSize = size;
    }
    scan->shaping[scan->shapingCount++] = option;
}

static void ScanOption(const char *option, OptionScan *scan) {
    ArchiveOptionKind kind = ClassifyVmOption(option);
    if ((kind == kOptionSharing || kind == kOptionExcludes) && scan->culprit == nullptr) {
        scan->culprit = option;
        scan->culpritKind = kind;
    }
    if (kind == kOptionLogsSharing) scan->userLogsSharing = true;
    if (kind == kOptionShapes) AddShaping(scan, option);
    if (kind == kOptionPrints && scan->printer == nullptr) scan->printer = option;
    if (MayTurnCompressedOopsOff(option)) scan->compressedOopsMayBeOff = true;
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
    OptionScan scan = {"", nullptr, kOptionNeutral, false, nullptr, false, nullptr, 0, 0};
    ScanEnvironmentOptions("JAVA_TOOL_OPTIONS", &scan);
    if (plan.classPath != nullptr) scan.classPath = plan.classPath;
    for (int i = 0; i < plan.numOptions; i++) ScanOption(plan.options[i].optionString, &scan);
    ScanEnvironmentOptions("_JAVA_OPTIONS", &scan);
    return scan;
}

static bool StandardStreamsOpen(void) {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) return false;
    return true;
}

static bool JoinPath(char *buffer, size_t size, const char *directory, const char *name) {
    int length = snprintf(buffer, size, "%s/%s", directory, name);
    return length > 0 && static_cast<size_t>(length) < size;
}

// `path` with `levels` components cut off its end.
static void Parent(char *path, int levels) {
    for (int i = 0; i < levels; i++) {
        char *slash = strrchr(path, '/');
        if (slash == nullptr) return;
        if (slash == path) {
            path[1] = '\0';
            return;
        }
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
// entry is a non-empty directory.
static const char *CheckClassPath(const char *classPath, const char **detail) {
    for (const char *entry = classPath;;) {
        size_t length = strcspn(entry, ":");
        char path[kPathSize];
        if (length >= sizeof path) return "a class-path entry is too long";
        // An empty entry is the current directory.
        snprintf(path, sizeof path, "%.*s", length == 0 ? 1 : static_cast<int>(length), length == 0 ? "." : entry);
        struct stat st;
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode) && !EmptyDirectory(path)) {
            *detail = STROV_StringDup(path);
            return "a class-path entry is a directory with files, for which the VM writes no archive";
        }
        if (entry[length] == '\0') return nullptr;
        entry += length + 1;
    }
}

// Whether the VM directory `vmDirectory` has the base archive `name`; *path becomes its path.
static bool HasBaseArchive(const char *vmDirectory, const char *name, const char **path) {
    char base[kPathSize];
    struct stat st;
    bool found = JoinPath(base, sizeof base, vmDirectory, name) && stat(base, &st) == 0 && S_ISREG(st.st_mode);
    *path = STROV_StringDup(base);
    return found;
}

// Without its base archive a VM refuses to write a dynamic one, and VM 17 then refuses to start. A run whose
// options may turn compressed object pointers off needs the second one too.
static void CheckBaseArchives(const char *vmLibrary, bool compressedOopsMayBeOff, ArchiveFacts *facts) {
    char vmDirectory[kPathSize];
    snprintf(vmDirectory, sizeof vmDirectory, "%s", vmLibrary);
    Parent(vmDirectory, 1);
    facts->baseArchive = HasBaseArchive(vmDirectory, "classes.jsa", &facts->baseArchivePath);
    if (facts->baseArchive && compressedOopsMayBeOff)
        facts->baseArchive = HasBaseArchive(vmDirectory, "classes_nocoops.jsa", &facts->baseArchivePath);
}

// The facts of the VM's installation and of the class path, read without writing anything.
static void GatherVmFacts(const char *jvmpath, const OptionScan &scan, ArchiveFacts *facts, RunFiles *run) {
    facts->gathered = kGatheredVm;
    if (realpath(jvmpath, run->vmLibrary) == nullptr) {
        facts->vmProblem = "the VM library's real path is unknown";
        return;
    }
    VmRelease release;
    facts->vmProblem = VmReleaseOf(run->vmLibrary, &release, &facts->vmDetail);
    if (facts->vmProblem != nullptr) return;
    facts->feature = release.feature;
    facts->vmRelease = STROV_StringDup(release.name);
    facts->mode = run->mode = ArchiveModeOfRelease(facts->feature);
    CheckBaseArchives(run->vmLibrary, scan.compressedOopsMayBeOff, facts);
    facts->classPathProblem = CheckClassPath(scan.classPath, &facts->classPathDetail);
    run->classPath = scan.classPath;
}

// Makes sure that `path` is a directory that only this user can change, creating it (mode 0700) when missing,
// but only inside a directory of this user or of root: never in another user's home, as a run as root with
// that user's HOME would. `strict`: the directory must belong to this user and be a directory itself, not a
// link; otherwise it may also belong to root, and may be writable by others when it is sticky.
static const char *TrustedDirectory(const char *path, bool strict) {
    struct stat st;
    if (stat(path, &st) != 0 && errno == ENOENT) {
        char parent[kPathSize];
        snprintf(parent, sizeof parent, "%s", path);
        Parent(parent, 1);
        if (stat(parent, &st) == 0 && st.st_uid != geteuid() && st.st_uid != 0)
            return "the directory would be made in a directory of another user";
        if (mkdir(path, 0700) != 0 && errno != EEXIST) return "the directory cannot be created";
    }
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

static bool NameFiles(const char *directory, const char *vmRelease, const OptionScan &scan, const char *executable,
                      const char *launcherVersion, RunFiles *run) {
    const char *slash = executable != nullptr ? strrchr(executable, '/') : nullptr;
    const char *launcherName = slash != nullptr ? slash + 1 : "launcher";
    uint32_t hash = ArchiveKeyHash(run->vmLibrary, scan.classPath, scan.shaping, scan.shapingCount);
    char name[256];
    char archive[kPathSize];
    return ArchiveFileName(launcherName, vmRelease, hash, launcherVersion, ArchiveExtension(run->mode), name,
                           sizeof name) &&
           JoinPath(archive, sizeof archive, directory, name) && NameArchivePaths(archive, &run->paths);
}

// The time `seconds` as the trace shows it, in UTC.
static const char *TimeText(long long seconds) {
    time_t time = static_cast<time_t>(seconds);
    struct tm parts;
    char *text = static_cast<char *>(STROV_MemAlloc(32));
    if (gmtime_r(&time, &parts) == nullptr || strftime(text, 32, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
        snprintf(text, 32, "%lld", seconds);
    return text;
}

static long long Now(void) { return static_cast<long long>(time(nullptr)); }

// What rules a creation out before anything is written: room, the file-size limit, and anything but a regular
// file where the archive's files go (a VM cannot replace a directory, and the launcher does not try).
static Refusal CreationObstacle(const char *directory, const ArchivePaths &paths) {
    struct statvfs fs;
    if (statvfs(directory, &fs) != 0 || static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomToWrite)
        return Refusal{"too little free space to write an archive", nullptr};
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kRoomToWrite)
        return Refusal{"the file-size limit (ulimit -f) is below 512 MiB", nullptr};
    const char *const ours[] = {paths.archive, paths.stamp, paths.stampTemporary, paths.temporary};
    for (const char *path : ours) {
        struct stat st;
        if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
            return Refusal{"something that is not a regular file is in the way", STROV_StringDup(path)};
    }
    return Refusal{};
}

// After two attempts that gave no useful archive, the next waits a day, unless the VM or class path changed.
static Refusal Backoff(const RunFiles &run) {
    if (!BackingOff(run.attempt, run.madeFrom, Now())) return Refusal{};
    char outcome[128];
    DescribeOutcome(run.attempt, outcome, sizeof outcome);
    size_t size = 256;
    char *detail = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(detail, size, "%d attempts, the last at %s %s", run.attempt.attempts, TimeText(run.attempt.last),
             outcome);
    return Refusal{"no new attempt before a day has passed or the VM or class path has changed", detail};
}

// Opens the archive and checks it against its stamp and against what it was made from. Returns null when it can
// be mapped (its descriptor kept open), else why not.
static const char *CheckArchive(RunFiles *run) {
    int fd = open(run->paths.archive, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "no archive yet" : "the archive cannot be opened";
    const char *why = CheckStamp(fd, run->paths.stamp, run->madeFrom, &run->madeWith);
    if (why != nullptr) {
        close(fd);
        return why;
    }
    run->archiveFd = fd;
    return nullptr;
}

// "/proc/self/fd/N" of the checked archive: the VM then maps exactly the file the launcher checked, even if
// another run replaces the archive in the meantime.
static const char *CheckedArchivePath(int fd) {
    const char *path = DescriptorPath(fd);
    struct stat viaProc, direct;
    bool same = stat(path, &viaProc) == 0 && fstat(fd, &direct) == 0 && viaProc.st_dev == direct.st_dev &&
                viaProc.st_ino == direct.st_ino;
    return same ? path : nullptr;
}

// The facts of the store: the cache directory (made when missing), the archive's files, the lock, the archive
// found there and the record of the last attempts.
static void GatherStoreFacts(const OptionScan &scan, const char *vmRelease, const char *executable,
                             const char *launcherVersion, ArchiveFacts *facts, RunFiles *run) {
    facts->gathered = kGatheredStore;
    char directory[kPathSize];
    facts->storeProblem = CacheDirectory(directory, sizeof directory, &facts->storeDetail);
    if (facts->storeProblem != nullptr) return;
    if (!NameFiles(directory, vmRelease, scan, executable, launcherVersion, run)) {
        facts->storeProblem = "the archive's path is too long";
        return;
    }
    facts->archivePath = run->paths.archive;
    run->lockFd = OpenLockFile(run->paths.lock, &facts->lockProblem, &facts->lockDetail);
    if (run->lockFd < 0) return;
    facts->holder = flock(run->lockFd, LOCK_EX | LOCK_NB) == 0;
    run->madeFrom = ArchiveMadeFrom(run->vmLibrary, run->classPath);
    facts->invalidReason = CheckArchive(run);
    facts->valid = facts->invalidReason == nullptr;
    if (facts->valid) facts->checkedPath = CheckedArchivePath(run->archiveFd);
    if (!facts->holder) return;
    run->attempt = ReadAttempt(run->lockFd);
    facts->stale = facts->valid && run->attempt.outcome == kOutcomeSmall;
    facts->cannotCreate = CreationObstacle(directory, run->paths);
    facts->backingOff = Backoff(*run);
}

static Refusal CannotMake(const char *path) {
    size_t size = strlen(path) + 256;
    char *detail = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(detail, size, "%s: %s", path, strerror(errno));
    return Refusal{"the archive's files cannot be made", detail};
}

// The memory file `*fd` named `name` and its path, or why it cannot be made.
static Refusal MakeMemoryFile(const char *name, int *fd, const char **path) {
    *fd = MemoryFile(name);
    if (*fd < 0) return CannotMake(name);
    *path = DescriptorPath(*fd);
    return Refusal{};
}

// The files a creation writes, made before the run: so that a directory that cannot be written, a file
// system without a free inode or a path that does not fit shows now, not when the VM has done its work.
static Refusal PrepareCreation(ArchiveAction action, ArchiveFacts *facts, RunFiles *run) {
    Refusal why = action == kActionWriteAtExit ? MakeMemoryFile("class-data archive", &run->writtenFd, &facts->writtenPath)
                                               : MakeMemoryFile("class-data configuration", &run->configFd,
                                                                &facts->configPath);
    if (why.reason != nullptr) return why;
    run->temporaryFd = CreateFresh(run->paths.temporary);
    if (run->temporaryFd < 0) return CannotMake(run->paths.temporary);
    run->stampTemporaryFd = CreateFresh(run->paths.stampTemporary);
    if (run->stampTemporaryFd < 0) {
        why = CannotMake(run->paths.stampTemporary);
        unlink(run->paths.temporary);
    }
    return why;
}

// The run's memory files, and for a creation the files it will write.
static void Prepare(ArchiveAction intended, ArchiveFacts *facts, RunFiles *run) {
    facts->gathered = kGatheredPrepared;
    // The log is for the run that holds the lock, when it creates an archive or is due to judge the one it
    // maps. Without it the run still maps or creates; it only cannot judge the archive.
    bool measures = facts->holder && (intended != kActionMap || JudgeDue(run->attempt));
    if (measures && MakeMemoryFile("class-load log", &run->logFd, &facts->logPath).reason != nullptr)
        run->logFd = -1;
    if (intended == kActionWriteAtExit || intended == kActionRecord)
        facts->cannotPrepare = PrepareCreation(intended, facts, run);
}

// Gathers the facts step by step, as far as the decision needs them, and decides.
static ArchiveDecision Decide(const LauncherDefinition &definition, const Installation &installation,
                              const LaunchPlan &plan, ArchiveFacts *facts, RunFiles *run, OptionScan *scan) {
    facts->runsTool = !plan.printVersion && !plan.dryRun && !plan.listModules && plan.describeModule == nullptr &&
                      (plan.classname != nullptr || plan.jarfile != nullptr);
    facts->setId = getuid() != geteuid() || getgid() != getegid();
    facts->streamsOpen = StandardStreamsOpen();
    *scan = ScanRunOptions(plan);
    facts->culprit = scan->culprit;
    facts->culpritKind = scan->culpritKind;
    facts->userLogsSharing = scan->userLogsSharing;
    facts->printer = scan->printer;
    facts->compressedOopsMayBeOff = scan->compressedOopsMayBeOff;
    ArchiveDecision decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    GatherVmFacts(installation.jvmpath, *scan, facts, run);
    decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    GatherStoreFacts(*scan, facts->vmRelease, installation.execname, definition.launcherVersion, facts, run);
    decision = DecideArchive(*facts);
    if (!decision.needsMoreFacts) return decision;

    Prepare(decision.action, facts, run);
    return DecideArchive(*facts);
}

// Removes the archive and its stamp before a run that writes a new one, or after one that found it useless.
static bool RemoveArchive(const ArchivePaths &paths, const char *why) {
    unlink(paths.stamp);
    bool existed = unlink(paths.archive) == 0;
    struct stat st;
    if (lstat(paths.archive, &st) == 0) return false;
    if (existed && _launcher_debug) printf("Class-data archive: removed %s: %s\n", paths.archive, why);
    return true;
}

// What became of the last attempt, when it left no archive or one that did not serve.
static void TraceLastAttempt(const AttemptRecord &attempt) {
    if (!_launcher_debug) return;
    AttemptOutcome outcome = attempt.outcome;
    if (outcome == kOutcomeNone || outcome == kOutcomeCreated || outcome == kOutcomeUseful) return;
    char text[128];
    DescribeOutcome(attempt, text, sizeof text);
    printf("Class-data archive: the last attempt, at %s, %s\n", TimeText(attempt.last), text);
}

// A creation begins: it counts as an attempt until a run finds its archive useful.
static void RecordAttempt(RunFiles *run) {
    run->attempt = BeginAttempt(run->attempt, run->madeFrom, Now());
    WriteAttempt(run->lockFd, run->attempt);
}

static void SetOutcome(RunFiles *run, AttemptOutcome outcome, int status) {
    run->attempt.outcome = outcome;
    run->attempt.status = status;
    WriteAttempt(run->lockFd, run->attempt);
}

static const char *StatusText(int status) {
    char *text = static_cast<char *>(STROV_MemAlloc(48));
    snprintf(text, 48, "the run ended with status %d", status);
    return text;
}

static const char *ErrorText(const char *what) {
    size_t size = strlen(what) + 128;
    char *text = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(text, size, "%s: %s", what, strerror(errno));
    return text;
}

static bool Empty(int fd) {
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_size == 0;
}

// Why the run's recording or archive cannot become the archive: the run did not end normally, the VM wrote
// nothing, or what the archive is made from changed during the run.
static const char *Unfinished(const RunFiles &run, int status, int writtenFd) {
    if (status != 0) return StatusText(status);
    if (Empty(writtenFd)) return "the VM wrote none";
    if (ArchiveMadeFrom(run.vmLibrary, run.classPath) != run.madeFrom)
        return "the VM or the class path changed during the run";
    return nullptr;
}

// At exit, after the VM has written the archive into memory: it goes to disk, into place, with its stamp. A
// write that fails now (the disk filled up during the run) leaves no archive and the run's status as it was.
static const char *FinishWrittenArchive(const RunFiles &run, int status, long loaded) {
    const char *why = Unfinished(run, status, run.writtenFd);
    if (why != nullptr) return why;
    // A file larger than the file-size limit must not end the process: the write fails instead.
    signal(SIGXFSZ, SIG_IGN);
    if (!CopyInto(run.writtenFd, run.temporaryFd)) return ErrorText("it cannot be written");
    return FinishArchive(run.paths, run.temporaryFd, run.stampTemporaryFd, run.madeFrom, loaded);
}

// At exit, after the VM has recorded into memory: the cache is created by a process of its own.
static const char *HandOverRecording(RunFiles *run, int status, long loaded) {
    const char *why = Unfinished(*run, status, run->configFd);
    if (why != nullptr) return why;
    CreationOrder &order = run->order;
    order.archive = run->paths.archive;
    order.madeFrom = run->madeFrom;
    order.classes = loaded;
    order.vmLibrary = run->vmLibrary;
    order.lockFd = run->lockFd;
    order.configFd = run->configFd;
    order.temporaryFd = run->temporaryFd;
    order.stampTemporaryFd = run->stampTemporaryFd;
    return StartBackgroundCreation(order);
}

static void FinishCreation(RunFiles *run, int status, long loaded) {
    const char *why = run->action == kActionWriteAtExit ? FinishWrittenArchive(*run, status, loaded)
                                                        : HandOverRecording(run, status, loaded);
    if (why != nullptr) {
        unlink(run->paths.temporary);
        unlink(run->paths.stampTemporary);
        SetOutcome(run, kOutcomeFailed, status);
        if (_launcher_debug) printf("Class-data archive: %s not created: %s\n", run->paths.archive, why);
        return;
    }
    bool background = run->action == kActionRecord;
    SetOutcome(run, background ? kOutcomeBackground : kOutcomeCreated, 0);
    if (_launcher_debug)
        printf("Class-data archive: %s %s%s\n", background ? "creating" : "created", run->paths.archive,
               background ? " in the background" : "");
}

// At exit of a run that mapped the archive holding the lock: how it served the run decides whether it stays.
static void JudgeArchive(RunFiles *run, int status, long loaded, long shared) {
    ArchiveVerdict verdict = JudgeMappedArchive(status, loaded, shared, run->madeWith);
    if (_launcher_debug && verdict != kVerdictUnknown)
        printf("Class-data archive: %ld of the %ld classes loaded came from %s\n", shared, loaded, run->paths.archive);
    if (verdict == kVerdictUseless) RemoveArchive(run->paths, "the VM took no class from it");
    if (verdict == kVerdictSmall && run->attempt.outcome != kOutcomeSmall && _launcher_debug)
        printf("Class-data archive: %s was made by a run that loaded %ld classes: the next run replaces it\n",
               run->paths.archive, run->madeWith);
    if (TakeVerdict(verdict, &run->attempt)) WriteAttempt(run->lockFd, run->attempt);
}

// The exit handler of a run that holds the lock, after the VM has done its work at exit.
static void FinishRun(int status, void *files) {
    auto *run = static_cast<RunFiles *>(files);
    long loaded = 0, shared = 0;
    if (run->logFd >= 0) CountLoadedClasses(run->logFd, run->mode == kArchiveWriteAtExit, &loaded, &shared);
    if (run->action == kActionMap) JudgeArchive(run, status, loaded, shared);
    else FinishCreation(run, status, loaded);
    fflush(stdout);
}

// What a background creation is given besides the files: the options that make a VM like the recording one.
static void OrderOptions(const OptionScan &scan, RunFiles *run) {
    CreationOrder &order = run->order;
    order.optionCount = scan.shapingCount + 1;
    order.options = static_cast<const char **>(STROV_MemAlloc(order.optionCount * sizeof(char *)));
    size_t size = strlen(scan.classPath) + sizeof "-Djava.class.path=";
    char *classPath = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(classPath, size, "-Djava.class.path=%s", scan.classPath);
    order.options[0] = classPath;
    for (int i = 0; i < scan.shapingCount; i++) order.options[i + 1] = scan.shaping[i];
}

static bool Creates(ArchiveAction action) { return action == kActionWriteAtExit || action == kActionRecord; }

// Carries the decision out: removes what the VM must not map, adds the options, and has the work at exit done.
// Returns null, or why nothing was added after all (with a detail).
static const char *Carry(const ArchiveFacts &facts, const ArchiveDecision &decision, const OptionScan &scan,
                         RunFiles *run, LaunchPlan *plan, const char **detail) {
    bool creates = Creates(decision.action);
    if (creates && !RemoveArchive(run->paths, facts.valid ? "a run found it too small" : facts.invalidReason)) {
        *detail = run->paths.archive;
        return "the old archive cannot be removed";
    }
    for (int i = 0; i < decision.vmOptionCount; i++) AddOption(plan, decision.vmOptions[i]);
    run->action = decision.action;
    if (creates) {
        RecordAttempt(run);
        OrderOptions(scan, run);
    } else if (facts.holder) {
        // Counted before the VM runs: the count decides when the archive is judged again.
        run->attempt.mapped++;
        WriteAttempt(run->lockFd, run->attempt);
    }
    if (_launcher_debug) {
        const char *what = decision.action == kActionMap ? "mapping" : creates && run->mode == kArchiveAotCache
                                                                           ? "recording for" : "creating";
        printf("Class-data archive: %s %s%s\n", what, run->paths.archive,
               decision.action == kActionWriteAtExit ? " at exit" : "");
    }
    if (facts.holder && (creates || decision.measures)) on_exit(FinishRun, run);
    return nullptr;
}

void AddClassDataArchiveOptions(const LauncherDefinition &definition, const Installation &installation,
                                LaunchPlan *plan) {
    bool wanted = plan->classDataArchiveSwitch != 0 ? plan->classDataArchiveSwitch > 0
                                                    : definition.classDataArchiveBuiltIn;
    if (!wanted) return;
    ArchiveFacts facts;
    auto *run = new (STROV_MemAlloc(sizeof(RunFiles))) RunFiles;
    OptionScan scan;
    ArchiveDecision decision = Decide(definition, installation, *plan, &facts, run, &scan);
    const char *why = decision.reason;
    const char *detail = decision.detail;
    run->order.executable = installation.execname;
    if (facts.holder && (!facts.valid || Creates(decision.action))) TraceLastAttempt(run->attempt);
    if (decision.action != kActionNone) why = Carry(facts, decision, scan, run, plan, &detail);
    if (why == nullptr || !_launcher_debug) return;
    if (detail != nullptr) printf("Class-data archive: none, %s: %s\n", why, detail);
    else printf("Class-data archive: none, %s\n", why);
}

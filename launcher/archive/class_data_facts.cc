#include "class_data_facts.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "file_read.h"
#include "option_list.h"
#include "set_id.h"
#include "strov.h"
#include "text.h"
#include "trusted_file.h"
#include "vm_release.h"

// This project's directory in the user's cache directory.
static const char kProjectDirectory[] = "zarn-launcher";
// A run that may create an archive needs this much free space, and a file-size limit at least as large: a VM
// that cannot write all of what it records ends the run with an error (both VMs of the machine do).
static const unsigned long long kRoomToWrite = 512ULL << 20;
// A run that may create an archive needs a data-size limit at least this large: Maven's validate ran and made
// its archive under 640 MiB on VMs 17 and 25 (and failed, with or without an archive, under 512 MiB).
static const unsigned long long kDataToCreate = 1ULL << 30;

static bool StandardStreamsOpen(void) {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0) return false;
    return true;
}


// The VM reads these variables itself, around the launcher's options; a class path among their words counts
// like one on the command line.
static void ScanEnvironmentOptions(const char *name, ArchiveFacts *facts) {
    const char *value = getenv(name);
    if (value == nullptr) return;
    // The words are kept: the facts may point into them.
    char *words = STROV_StringDup(value);
    char *rest = nullptr;
    for (char *word = strtok_r(words, " \t\r\n", &rest); word != nullptr; word = strtok_r(nullptr, " \t\r\n", &rest)) {
        if (StartsWith(word, kClassPathOption)) facts->classPath = word + strlen(kClassPathOption);
        ScanVmOption(word, facts);
    }
}

void GatherRunFacts(const LaunchPlan &plan, ArchiveFacts *facts) {
    facts->runsTool = !plan.printVersion && !plan.dryRun && !plan.listModules && plan.describeModule == nullptr &&
                      (plan.classname != nullptr || plan.jarfile != nullptr || plan.mainModule != nullptr ||
                       plan.sourceFile != nullptr);
    facts->setId = RunsSetId();
    facts->streamsOpen = StandardStreamsOpen();
    ScanEnvironmentOptions("JAVA_TOOL_OPTIONS", facts);
    if (plan.classPath != nullptr) facts->classPath = plan.classPath;
    for (int i = 0; i < plan.numOptions; i++) ScanVmOption(plan.options[i].optionString, facts);
    ScanEnvironmentOptions("_JAVA_OPTIONS", facts);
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

void GatherVmFacts(const char *jvmpath, ArchiveFacts *facts, ArchiveRun *run) {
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
    CheckBaseArchives(run->vmLibrary, facts->compressedOopsMayBeOff, facts);
    facts->classPathProblem = CheckClassPath(facts->classPath, &facts->classPathDetail);
    run->classPath = facts->classPath;
}

// The project's directory in the user's cache directory, opened and checked: "XDG_CACHE_HOME" when it is an
// absolute path, else "$HOME/.cache". Every directory on the way must be trusted; the cache directory is made
// when missing, and the project's directory too. Returns its descriptor, or -1 with why not.
static int CacheDirectory(char *directory, size_t size, const char **why, const char **detail) {
    char base[kPathSize];
    const char *cache = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    int length;
    *why = nullptr;
    if (cache != nullptr && cache[0] == '/') length = snprintf(base, sizeof base, "%s", cache);
    else if (home != nullptr && home[0] == '/') length = snprintf(base, sizeof base, "%s/.cache", home);
    else *why = "neither XDG_CACHE_HOME nor HOME names a directory";
    if (*why != nullptr) return -1;
    if (length <= 0 || static_cast<size_t>(length) >= sizeof base ||
        !JoinPath(directory, size, base, kProjectDirectory)) {
        *why = "the cache directory's path is too long";
        return -1;
    }
    char at[kPathSize];
    int fd = OpenTrustedDirectory(base, why, at, sizeof at);
    if (fd >= 0) {
        int project = OpenOwnDirectory(fd, kProjectDirectory, why);
        snprintf(at, sizeof at, "%s", directory);
        close(fd);
        fd = project;
    }
    *detail = fd >= 0 ? nullptr : STROV_StringDup(at);
    return fd;
}

static bool NameFiles(const char *directory, const ArchiveFacts &facts, const char *executable,
                      const char *launcherVersion, ArchiveRun *run) {
    const char *slash = executable != nullptr ? strrchr(executable, '/') : nullptr;
    const char *launcherName = executable == nullptr ? "launcher" : slash != nullptr ? slash + 1 : executable;
    run->launcher = launcherName;
    uint32_t hash = ArchiveKeyHash(run->vmLibrary, facts.classPath, facts.shaping, facts.shapingCount);
    char name[256];
    char archive[kPathSize];
    return ArchiveFileName(launcherName, facts.vmRelease, hash, launcherVersion, ArchiveExtension(run->mode), name,
                           sizeof name) &&
           JoinPath(archive, sizeof archive, directory, name) && NameArchivePaths(archive, &run->paths);
}

// The limits of memory under which a VM cannot make an archive (it would end the run with status 1 instead),
// or null.
static Refusal MemoryLimitObstacle(const ArchiveFacts &facts) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        unsigned long long physical = pages > 0 && pageSize > 0 ? static_cast<unsigned long long>(pages) * pageSize : 0;
        if (!AddressSpaceSuffices(facts.mode, limit.rlim_cur, facts.maxHeap, facts.heapByMemory, physical))
            return Refusal{"the address-space limit (ulimit -v) leaves too little room to make an archive",
                           FormattedText("%llu MiB", static_cast<unsigned long long>(limit.rlim_cur) >> 20)};
    }
    if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kDataToCreate)
        return Refusal{"the data-size limit (ulimit -d) is below 1 GiB", nullptr};
    return Refusal{};
}

// What rules a creation out before anything is written: room, the limits of file size and memory, and anything
// but a regular file where the archive's files go (a VM cannot replace a directory, and the launcher does not
// try).
static Refusal CreationObstacle(const ArchivePaths &paths, const ArchiveFacts &facts) {
    struct statvfs fs;
    if (fstatvfs(paths.directory, &fs) != 0 ||
        static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoomToWrite)
        return Refusal{"too little free space to write an archive", nullptr};
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kRoomToWrite)
        return Refusal{"the file-size limit (ulimit -f) is below 512 MiB", nullptr};
    Refusal memory = MemoryLimitObstacle(facts);
    if (memory.reason != nullptr) return memory;
    const char *const ours[] = {paths.archive, paths.stamp, paths.stampTemporary, paths.temporary};
    for (const char *path : ours) {
        struct stat st;
        if (fstatat(paths.directory, FileName(path), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return Refusal{"something that is not a regular file is in the way", STROV_StringDup(path)};
    }
    return Refusal{};
}

// After two attempts that gave no useful archive, the next waits a day, unless the VM or class path changed.
static Refusal Backoff(const ArchiveRun &run) {
    if (!BackingOff(run.attempt, run.madeFrom, Now())) return Refusal{};
    char outcome[128];
    DescribeOutcome(run.attempt, outcome, sizeof outcome);
    return Refusal{"no new attempt before a day has passed or the VM or class path has changed",
                   FormattedText("%d attempts, the last at %s %s", run.attempt.attempts, TimeText(run.attempt.last),
                                 outcome)};
}

// Opens the archive and checks it against its stamp and against what it was made from. Returns null when it can
// be mapped (its descriptor kept open), else why not.
static const char *CheckArchive(ArchiveRun *run) {
    int fd = openat(run->paths.directory, FileName(run->paths.archive), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "no archive yet" : "the archive cannot be opened";
    const char *why = CheckStamp(fd, run->paths, run->madeFrom, &run->madeWith);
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

void GatherStoreFacts(const char *executable, const char *launcherVersion, ArchiveFacts *facts, ArchiveRun *run) {
    facts->gathered = kGatheredStore;
    char directory[kPathSize];
    int directoryFd = CacheDirectory(directory, sizeof directory, &facts->storeProblem, &facts->storeDetail);
    if (facts->storeProblem != nullptr) return;
    run->paths.directory = directoryFd;
    if (!NameFiles(directory, *facts, executable, launcherVersion, run)) {
        facts->storeProblem = "the archive's path is too long";
        return;
    }
    facts->archivePath = run->paths.archive;
    run->lockFd = OpenLockFile(run->paths, &facts->lockProblem, &facts->lockDetail);
    if (run->lockFd < 0) return;
    facts->holder = flock(run->lockFd, LOCK_EX | LOCK_NB) == 0 && LockStillInPlace(run->paths, run->lockFd);
    run->madeFrom = ArchiveMadeFrom(run->vmLibrary, run->classPath);
    facts->invalidReason = CheckArchive(run);
    facts->valid = facts->invalidReason == nullptr;
    if (facts->valid) facts->checkedPath = CheckedArchivePath(run->archiveFd);
    if (!facts->holder) return;
    run->attempt = ReadAttempt(run->lockFd);
    facts->stale = facts->valid && run->attempt.outcome == kOutcomeSmall;
    facts->cannotCreate = CreationObstacle(run->paths, *facts);
    facts->backingOff = Backoff(*run);
}

static Refusal CannotMake(const char *path) {
    return Refusal{"the archive's files cannot be made", FormattedText("%s: %s", path, strerror(errno))};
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
static Refusal PrepareCreation(ArchiveAction action, ArchiveFacts *facts, ArchiveRun *run) {
    Refusal why = action == kActionWriteAtExit ? MakeMemoryFile("class-data archive", &run->writtenFd, &facts->writtenPath)
                                               : MakeMemoryFile("class-data configuration", &run->configFd,
                                                                &facts->configPath);
    if (why.reason != nullptr) return why;
    run->temporaryFd = CreateFresh(run->paths.directory, run->paths.temporary);
    if (run->temporaryFd < 0) return CannotMake(run->paths.temporary);
    run->stampTemporaryFd = CreateFresh(run->paths.directory, run->paths.stampTemporary);
    if (run->stampTemporaryFd < 0) {
        why = CannotMake(run->paths.stampTemporary);
        RemoveTemporaries(run->paths);
    }
    return why;
}

void PrepareFiles(ArchiveAction intended, ArchiveFacts *facts, ArchiveRun *run) {
    facts->gathered = kGatheredPrepared;
    // The log is for the run that holds the lock, when it creates an archive or is due to judge the one it
    // maps. Without it the run still maps or creates; it only cannot judge the archive.
    bool measures = facts->holder && (intended != kActionMap || JudgeDue(run->attempt));
    if (measures && MakeMemoryFile("class-load log", &run->logFd, &facts->logPath).reason != nullptr)
        run->logFd = -1;
    if (intended == kActionWriteAtExit || intended == kActionRecord)
        facts->cannotPrepare = PrepareCreation(intended, facts, run);
}


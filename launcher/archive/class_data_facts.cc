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

void GatherVmFacts(const char *jvmpath, ArchiveFacts *facts, RunFiles *run) {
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

// Why a directory on the way to the cache, with the status `st`, cannot be trusted, or null: it must belong to
// this user or root, and nobody else may write it unless it is root's and sticky (as /tmp). `own`: the
// directory must belong to this user.
static const char *Untrusted(const struct stat &st, bool own) {
    if (!S_ISDIR(st.st_mode)) return "not a directory";
    if (st.st_uid != geteuid() && (own || st.st_uid != 0)) return "the directory belongs to another user";
    bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (own || st.st_uid != 0 || (st.st_mode & S_ISVTX) == 0))
        return "the directory is writable by other users";
    return nullptr;
}

// Where the walk to a directory stands: the directory open so far, its path as the user gave it, and what is
// left of the path.
struct Walk {
    int fd = -1;
    char walked[kPathSize] = "";
    char rest[kPathSize] = "";
    int links = 0;
};

// Takes the next component of `walk->rest` into `name`; false when none is left.
static bool NextComponent(Walk *walk, char *name, size_t size) {
    char *start = walk->rest;
    while (*start == '/') start++;
    size_t length = strcspn(start, "/");
    if (length == 0 || length >= size) return false;
    snprintf(name, size, "%.*s", static_cast<int>(length), start);
    memmove(walk->rest, start + length, strlen(start + length) + 1);
    return true;
}

static bool LastComponent(const Walk &walk) { return walk.rest[strspn(walk.rest, "/")] == '\0'; }

// Follows the link `name` in the directory of the walk: a link of this user or root only, whose target is then
// walked in its place.
static const char *FollowLink(Walk *walk, const char *name, const struct stat &st) {
    if (st.st_uid != geteuid() && st.st_uid != 0) return "a link on the way belongs to another user";
    char target[kPathSize];
    ssize_t length = readlinkat(walk->fd, name, target, sizeof target - 1);
    if (length <= 0 || ++walk->links > 40) return "not a directory";
    target[length] = '\0';
    char rest[kPathSize];
    if (snprintf(rest, sizeof rest, "%s/%s", target, walk->rest) >= static_cast<int>(sizeof rest))
        return "the cache directory's path is too long";
    snprintf(walk->rest, sizeof walk->rest, "%s", rest);
    // The target is walked from the link's directory, or from the root.
    char *slash = strrchr(walk->walked, '/');
    if (slash != nullptr) *slash = '\0';
    if (target[0] == '/') {
        walk->walked[0] = '\0';
        int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return "not a directory";
        close(walk->fd);
        walk->fd = root;
    }
    return nullptr;
}

// Opens the directory `path` (absolute) one component at a time, each with O_NOFOLLOW and checked on its
// descriptor, so that what is checked is what is used. The last component is made (mode 0700) when it is
// missing. Returns the directory's descriptor (O_PATH), or -1 with why not and the path at fault in `at`.
static int OpenTrustedDirectory(const char *path, const char **why, char *at, size_t size) {
    Walk walk;
    snprintf(walk.rest, sizeof walk.rest, "%s", path);
    snprintf(at, size, "%s", path);
    walk.fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    *why = walk.fd < 0 || fstat(walk.fd, &st) != 0 ? "not a directory" : Untrusted(st, false);
    char name[NAME_MAX + 1];
    while (*why == nullptr && NextComponent(&walk, name, sizeof name)) {
        bool last = LastComponent(walk);
        size_t length = strlen(walk.walked);
        snprintf(walk.walked + length, sizeof walk.walked - length, "/%s", name);
        snprintf(at, size, "%s", walk.walked);
        if (fstatat(walk.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            bool missingLast = errno == ENOENT && last;
            if (!missingLast) snprintf(at, size, "%s", path);
            if (!missingLast || (mkdirat(walk.fd, name, 0700) != 0 && errno != EEXIST)) {
                *why = "the directory cannot be created";
                break;
            }
        } else if (S_ISLNK(st.st_mode)) {
            *why = FollowLink(&walk, name, st);
            continue;
        }
        int next = openat(walk.fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 || fstat(next, &st) != 0) {
            *why = "not a directory";
        } else if ((*why = Untrusted(st, false)) != nullptr && !last) {
            // As a run as root with another user's HOME (sudo -E) would: nothing is made in that user's home.
            char following[NAME_MAX + 1];
            Walk peek = walk;
            if (st.st_uid != geteuid() && st.st_uid != 0 && NextComponent(&peek, following, sizeof following) &&
                LastComponent(peek) && fstatat(next, following, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                *why = "the directory would be made in a directory of another user";
                snprintf(at, size, "%s/%s", walk.walked, following);
            }
        }
        close(walk.fd);
        walk.fd = next;
    }
    if (*why == nullptr) return walk.fd;
    if (walk.fd >= 0) close(walk.fd);
    return -1;
}

// Opens the project's directory `name` in the cache directory `base`, made (mode 0700) when missing: a
// directory of this user, not a link, that nobody else may write. It is read (to keep the cache bounded) and
// is the base of every file of the store. Returns its descriptor, or -1 with why not.
static int OpenOwnDirectory(int base, const char *name, const char **why) {
    if (mkdirat(base, name, 0700) != 0 && errno != EEXIST) {
        *why = "the directory cannot be created";
        return -1;
    }
    int fd = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) *why = "not a directory";
    else *why = Untrusted(st, true);
    if (*why == nullptr) return fd;
    if (fd >= 0) close(fd);
    return -1;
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
                      const char *launcherVersion, RunFiles *run) {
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
static Refusal Backoff(const RunFiles &run) {
    if (!BackingOff(run.attempt, run.madeFrom, Now())) return Refusal{};
    char outcome[128];
    DescribeOutcome(run.attempt, outcome, sizeof outcome);
    return Refusal{"no new attempt before a day has passed or the VM or class path has changed",
                   FormattedText("%d attempts, the last at %s %s", run.attempt.attempts, TimeText(run.attempt.last),
                                 outcome)};
}

// Opens the archive and checks it against its stamp and against what it was made from. Returns null when it can
// be mapped (its descriptor kept open), else why not.
static const char *CheckArchive(RunFiles *run) {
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

void GatherStoreFacts(const char *executable, const char *launcherVersion, ArchiveFacts *facts, RunFiles *run) {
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
static Refusal PrepareCreation(ArchiveAction action, ArchiveFacts *facts, RunFiles *run) {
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

void PrepareFiles(ArchiveAction intended, ArchiveFacts *facts, RunFiles *run) {
    facts->gathered = kGatheredPrepared;
    // The log is for the run that holds the lock, when it creates an archive or is due to judge the one it
    // maps. Without it the run still maps or creates; it only cannot judge the archive.
    bool measures = facts->holder && (intended != kActionMap || JudgeDue(run->attempt));
    if (measures && MakeMemoryFile("class-load log", &run->logFd, &facts->logPath).reason != nullptr)
        run->logFd = -1;
    if (intended == kActionWriteAtExit || intended == kActionRecord)
        facts->cannotPrepare = PrepareCreation(intended, facts, run);
}


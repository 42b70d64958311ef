#include "class_data_archive.h"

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

#include "class_data_policy.h"
#include "exec_location.h"
#include "launcher.h"
#include "launcher_definition.h"
#include "option_list.h"
#include "option_parser.h"
#include "strov.h"

// This project's directory in the user's cache directory.
static const char kProjectDirectory[] = "zarn-launcher";
// A run that may write an archive needs this much free space: a VM that runs out of space while it writes its
// archive at exit ends the run with an error (both VMs of the machine do).
static const unsigned long long kRoomToWrite = 512ULL << 20;
static const int kStampSize = 192;

// What the run asked of the VM, for the work at exit. Written before the VM exists; read by the exit handler,
// which may run on the VM's thread once the first thread only waits.
static ArchiveAction chosenAction = kActionNone;
static char archivePath[kPathSize];
static char stampPath[kPathSize];
static char stampTemporaryPath[kPathSize];  // the stamp is written there and renamed into place
static char lockPath[kPathSize];
static char writtenPath[kPathSize];    // where a VM that writes at exit puts the archive before it is moved
static char stampAtStart[kStampSize];  // the stamp of the archive the run started with; empty when none
static int lockFd = -1;                // held until the process ends by the run that may write
static int archiveFd = -1;             // the checked archive, kept open: the VM maps it through /proc/self/fd

// The VM options of the run as the VM will read them: the option list between the words of the two environment
// variables that the VM reads itself.
struct OptionScan {
    const char *classPath;  // the last "-Djava.class.path=" value
    const char *culprit;    // the first option that rules an archive out
    ArchiveOptionKind culpritKind;
    bool userLogsSharing;
};

static void ScanOption(const char *option, OptionScan *scan) {
    static const char classPathProperty[] = "-Djava.class.path=";
    if (strncmp(option, classPathProperty, sizeof classPathProperty - 1) == 0)
        scan->classPath = option + sizeof classPathProperty - 1;
    ArchiveOptionKind kind = ClassifyVmOption(option);
    if ((kind == kOptionSharing || kind == kOptionExcludes) && scan->culprit == nullptr) {
        scan->culprit = option;
        scan->culpritKind = kind;
    }
    if (kind == kOptionLogsSharing) scan->userLogsSharing = true;
}

static void ScanEnvironmentOptions(const char *name, OptionScan *scan) {
    const char *value = getenv(name);
    if (value == nullptr) return;
    // The words are kept: the scan may point into them.
    char *words = STROV_StringDup(value);
    char *rest = nullptr;
    for (char *word = strtok_r(words, " \t\r\n", &rest); word != nullptr; word = strtok_r(nullptr, " \t\r\n", &rest))
        ScanOption(word, scan);
}

// Reads at most size - 1 bytes of a regular file (of this user, when `ownFile`) and ends them with a 0.
// Returns the number of bytes read, or -1.
static ssize_t ReadSmallFile(const char *path, char *buffer, size_t size, bool ownFile) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    ssize_t total = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!ownFile || st.st_uid == geteuid())) {
        total = 0;
        while (static_cast<size_t>(total) < size - 1) {
            ssize_t n = read(fd, buffer + total, size - 1 - total);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            total += n;
        }
        buffer[total] = '\0';
    }
    close(fd);
    return total;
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

// The release of the VM whose library's real path is `vmLibrary`, from its installation's release file (the
// installation lies three levels above lib/server/libjvm.so).
static const char *ReadVmRelease(const char *vmLibrary, char *name, size_t nameSize, int *feature,
                                 const char **detail) {
    char path[kPathSize];
    snprintf(path, sizeof path, "%s", vmLibrary);
    Parent(path, 3);
    char release[kPathSize];
    if (!JoinPath(release, sizeof release, path, "release")) return "the VM's release file has too long a path";
    static char text[16384];
    ssize_t length = ReadSmallFile(release, text, sizeof text, false);
    *detail = STROV_StringDup(release);
    if (length < 0) return "the VM's installation has no release file";
    if (!ParseVmRelease(text, static_cast<size_t>(length), name, nameSize, feature))
        return "the VM's release file names no release";
    *detail = nullptr;
    return nullptr;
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

static bool NameFiles(const char *directory, const char *vmLibrary, const char *vmRelease, const char *classPath) {
    const char *executable = GetExecname();
    const char *slash = executable != nullptr ? strrchr(executable, '/') : nullptr;
    const char *launcherName = slash != nullptr ? slash + 1 : "launcher";
    char name[256];
    if (!ArchiveFileName(launcherName, vmRelease, ArchiveKeyHash(vmLibrary, classPath), launcherVersion, name,
                         sizeof name))
        return false;
    if (!JoinPath(archivePath, sizeof archivePath, directory, name)) return false;
    int lengths[] = {
        snprintf(stampPath, sizeof stampPath, "%s.stamp", archivePath),
        snprintf(lockPath, sizeof lockPath, "%s.lock", archivePath),
        snprintf(writtenPath, sizeof writtenPath, "%s.tmp", archivePath),
        snprintf(stampTemporaryPath, sizeof stampTemporaryPath, "%s.stamp.tmp", archivePath),
    };
    for (int length : lengths)
        if (length <= 0 || length >= kPathSize) return false;
    return true;
}

// Only the run holding the lock may create or replace the archive; it holds it until the process ends.
static bool TakeLock(void) {
    int fd = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lockFd = fd;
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
    int fd = open(stampTemporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t length = strlen(stamp);
    bool written = write(fd, stamp, length) == static_cast<ssize_t>(length);
    written = close(fd) == 0 && written;
    if (written && rename(stampTemporaryPath, stampPath) == 0) return true;
    unlink(stampTemporaryPath);
    return false;
}

// Opens the archive and checks it against its stamp and against what it was made from. Returns null when it can
// be mapped (archiveFd open, stampAtStart set), else why not.
static const char *CheckArchive(const struct timespec &newest) {
    int fd = open(archivePath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? "no archive yet" : "the archive cannot be opened";
    struct stat st;
    char expected[kStampSize];
    char stamp[kStampSize];
    const char *why = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        why = "the archive is not a file of this user";
    } else {
        FormatStamp(st, expected, sizeof expected);
        if (ReadSmallFile(stampPath, stamp, sizeof stamp, true) < 0 || strcmp(stamp, expected) != 0)
            why = "the archive does not match its stamp";
        else if (Later(newest, st.st_mtim))
            why = "the archive is older than the tool's class path or the VM";
    }
    if (why != nullptr) {
        close(fd);
        return why;
    }
    archiveFd = fd;
    snprintf(stampAtStart, sizeof stampAtStart, "%s", expected);
    return nullptr;
}

// Removes what the VM must not map, before a run that writes a new archive.
static bool RemoveArchive(const char *why) {
    unlink(stampPath);
    bool existed = unlink(archivePath) == 0;
    struct stat st;
    if (lstat(archivePath, &st) == 0) return false;
    if (existed && _launcher_debug) printf("Class-data archive: removed %s: %s\n", archivePath, why);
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
    snprintf(buffer, size, "/proc/self/fd/%d", archiveFd);
    struct stat viaProc, direct;
    return stat(buffer, &viaProc) == 0 && fstat(archiveFd, &direct) == 0 && viaProc.st_dev == direct.st_dev &&
           viaProc.st_ino == direct.st_ino;
}

static void AddOptionWithValue(const char *name, const char *value) {
    size_t size = strlen(name) + strlen(value) + 1;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(option, size, "%s%s", name, value);
    AddOption(option, nullptr);
}

// At exit, after the VM has written its archive: the new archive gets its stamp. A run that asked for
// "-XX:ArchiveClassesAtExit" first moves the complete file into place.
static void FinishClassDataArchive(void) {
    struct stat st;
    if (chosenAction == kActionWriteAtExit) {
        bool complete = lstat(writtenPath, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                        st.st_uid == geteuid();
        if (!complete || rename(writtenPath, archivePath) != 0) {
            unlink(writtenPath);
            if (_launcher_debug) printf("Class-data archive: %s not created, the VM wrote none\n", archivePath);
            return;
        }
    }
    if (lstat(archivePath, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || st.st_uid != geteuid()) return;
    char stamp[kStampSize];
    FormatStamp(st, stamp, sizeof stamp);
    if (strcmp(stamp, stampAtStart) == 0) return;  // the VM mapped the archive and left it as it was
    if (WriteStamp(stamp) && _launcher_debug) printf("Class-data archive: created %s\n", archivePath);
}

// Adds the VM options for `action`. Returns null, or why nothing was added.
static const char *AskVm(ArchiveAction action, int feature, bool valid, bool userLogsSharing) {
    if (action == kActionMap) {
        char checked[64];
        if (!CheckedArchivePath(checked, sizeof checked)) return "no /proc/self/fd to hand the checked archive to the VM";
        AddOptionWithValue("-XX:SharedArchiveFile=", checked);
    } else if (action == kActionAutoCreate) {
        AddOption("-XX:+AutoCreateSharedArchive", nullptr);
        AddOptionWithValue("-XX:SharedArchiveFile=", archivePath);
    } else {
        unlink(writtenPath);
        AddOptionWithValue("-XX:ArchiveClassesAtExit=", writtenPath);
    }
    // Without these the VMs print hundreds of warnings about classes they leave out, on standard output.
    // The "aot" tag is where VM 25 moved some of them; VM 17 refuses that tag.
    if (!userLogsSharing) {
        AddOption("-Xlog:cds*=off", nullptr);
        if (feature >= 25) AddOption("-Xlog:aot*=off", nullptr);
    }
    if (_launcher_debug) {
        bool maps = action == kActionMap || (action == kActionAutoCreate && valid);
        printf("Class-data archive: %s %s%s\n", maps ? "mapping" : "creating", archivePath, maps ? "" : " at exit");
    }
    chosenAction = action;
    if (action != kActionMap) atexit(FinishClassDataArchive);
    return nullptr;
}

// Decides about the archive and asks the VM. Returns null, or why the run has no archive (with a detail).
static const char *UseArchive(const char *jvmpath, bool runsTool, const char **detail) {
    if (!runsTool) return "the run starts no tool";
    if (getuid() != geteuid() || getgid() != getegid()) return "the launcher runs set-user-ID or set-group-ID";

    OptionScan scan = {"", nullptr, kOptionNeutral, false};
    ScanEnvironmentOptions("JAVA_TOOL_OPTIONS", &scan);
    for (int i = 0; i < numOptions; i++) ScanOption(options[i].optionString, &scan);
    ScanEnvironmentOptions("_JAVA_OPTIONS", &scan);
    if (scan.culprit != nullptr) {
        *detail = scan.culprit;
        return scan.culpritKind == kOptionSharing ? "the run has a class-data sharing option of its own"
                                                  : "the run has an option under which the VM keeps no archive";
    }

    char vmLibrary[kPathSize];
    if (realpath(jvmpath, vmLibrary) == nullptr) return "the VM library's real path is unknown";
    char vmRelease[128];
    int feature = 0;
    const char *why = ReadVmRelease(vmLibrary, vmRelease, sizeof vmRelease, &feature, detail);
    if (why != nullptr) return why;
    ArchiveMode mode = ArchiveModeOfRelease(feature);
    if (mode == kArchiveUnsupported) {
        *detail = STROV_StringDup(vmRelease);
        return "the VM's release keeps no dynamic class-data archive";
    }
    // Without its base archive a VM refuses to write a dynamic one, and VM 17 then refuses to start.
    char vmDirectory[kPathSize];
    char baseArchive[kPathSize];
    snprintf(vmDirectory, sizeof vmDirectory, "%s", vmLibrary);
    Parent(vmDirectory, 1);
    struct stat st;
    if (!JoinPath(baseArchive, sizeof baseArchive, vmDirectory, "classes.jsa") || stat(baseArchive, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        *detail = STROV_StringDup(baseArchive);
        return "the VM has no base archive";
    }

    // An archive older than the VM or than the tool's class path was made from something else.
    struct timespec newest = {0, 0};
    if (stat(vmLibrary, &st) == 0) Newest(st, &newest);
    if ((why = CheckClassPath(scan.classPath, &newest, detail)) != nullptr) return why;

    char directory[kPathSize];
    if ((why = CacheDirectory(directory, sizeof directory, detail)) != nullptr) return why;
    if (!NameFiles(directory, vmLibrary, vmRelease, scan.classPath)) return "the archive's path is too long";

    bool holder = TakeLock();
    const char *invalid = CheckArchive(newest);
    ArchiveState state = {mode, holder, invalid == nullptr, holder && RoomToWrite(directory)};
    ArchiveAction action = ChooseArchiveAction(state, &why);
    if (action == kActionNone) {
        *detail = invalid;
        return why;
    }
    if (action != kActionMap && invalid != nullptr && !RemoveArchive(invalid)) {
        *detail = archivePath;
        return "the old archive cannot be removed";
    }
    return AskVm(action, feature, invalid == nullptr, scan.userLogsSharing);
}

void AddClassDataArchiveOptions(const char *jvmpath, bool runsTool) {
    bool wanted = classDataArchiveSwitch != 0 ? classDataArchiveSwitch > 0 : classDataArchiveBuiltIn;
    if (!wanted) return;
    const char *detail = nullptr;
    const char *why = UseArchive(jvmpath, runsTool, &detail);
    if (why == nullptr || !_launcher_debug) return;
    if (detail != nullptr) printf("Class-data archive: none, %s: %s\n", why, detail);
    else printf("Class-data archive: none, %s\n", why);
}

#include "class_data_bound.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "strov.h"
#include "text.h"

// Another archive of the directory, whose lock the run took.
struct OtherArchive {
    ArchivePaths paths;
    int lockFd;
    struct timespec used;  // the lock file's modification time: every run that maps or makes the archive holding
                           // the lock writes its record
};

// Whether nothing can map the archive again: what it was made from is no longer what it names. A relative
// class-path entry depends on the directory of the run that looks, and tells nothing.
static bool MadeFromWhatIsGone(const ArchiveOrigin &origin, uint64_t madeFrom) {
    for (const char *entry = origin.classPath;;) {
        if (entry[0] != '/') return false;
        const char *colon = strchr(entry, ':');
        if (colon == nullptr) break;
        entry = colon + 1;
    }
    return ArchiveMadeFrom(origin.vmLibrary, origin.classPath) != madeFrom;
}

// Removes the archive whose lock the run holds, with its lock file.
static void RemoveWithLock(const OtherArchive &other, const char *why) {
    RemoveArchive(other.paths, why);
    RemoveTemporaries(other.paths);
    unlinkat(other.paths.directory, FileName(other.paths.lock), 0);
}

// Takes the lock of the archive whose lock file is `name`, when no other run holds it. False when it is not
// there, not a lock file of this user, or held.
static bool TakeOther(const ArchivePaths &own, const char *name, OtherArchive *other) {
    char archive[kPathSize];
    int length = snprintf(archive, sizeof archive, "%.*s%.*s", static_cast<int>(FileName(own.archive) - own.archive),
                          own.archive, static_cast<int>(strlen(name) - 5), name);
    if (length <= 0 || length >= kPathSize || !NameArchivePaths(archive, &other->paths)) return false;
    other->paths.directory = own.directory;
    other->lockFd = openat(own.directory, name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (other->lockFd < 0) return false;
    struct stat st;
    if (fstat(other->lockFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(other->lockFd, LOCK_EX | LOCK_NB) == 0 && LockStillInPlace(other->paths, other->lockFd)) {
        other->used = st.st_mtim;
        return true;
    }
    close(other->lockFd);
    return false;
}

static bool UsedLater(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

void BoundArchives(const ArchivePaths &paths, const char *launcher, int kept) {
    int fd = openat(paths.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *directory = fd >= 0 ? fdopendir(fd) : nullptr;
    if (directory == nullptr) {
        if (fd >= 0) close(fd);
        return;
    }
    int count = 0, size = 8;
    auto *tools = static_cast<OtherArchive *>(STROV_MemAlloc(size * sizeof(OtherArchive)));
    char *stamp = static_cast<char *>(STROV_MemAlloc(kStampWithOriginSize));
    for (struct dirent *entry; (entry = readdir(directory)) != nullptr;) {
        const char *name = entry->d_name;
        size_t length = strlen(name);
        if (length <= 5 || strcmp(name + length - 5, ".lock") != 0 || strcmp(name, FileName(paths.lock)) == 0) continue;
        OtherArchive other;
        if (!TakeOther(paths, name, &other)) continue;
        uint64_t madeFrom = 0;
        ArchiveOrigin origin;
        bool known = ReadStampOrigin(other.paths, stamp, kStampWithOriginSize, &madeFrom, &origin);
        if (known && MadeFromWhatIsGone(origin, madeFrom)) {
            RemoveWithLock(other, "its VM or class path is gone or changed");
        } else if (known && strcmp(origin.launcher, launcher) == 0) {
            if (count == size) {
                auto *more = static_cast<OtherArchive *>(STROV_MemAlloc(2 * size * sizeof(OtherArchive)));
                memcpy(more, tools, size * sizeof(OtherArchive));
                STROV_MemFree(tools);
                tools = more;
                size *= 2;
            }
            tools[count++] = other;
            continue;
        }
        close(other.lockFd);
    }
    closedir(directory);
    // The run's own archive is one of those kept; the others are kept by when they were used last.
    for (int i = 0; i < count; i++) {
        int latest = i;
        for (int j = i + 1; j < count; j++)
            if (UsedLater(tools[j].used, tools[latest].used)) latest = j;
        OtherArchive swap = tools[i];
        tools[i] = tools[latest];
        tools[latest] = swap;
        if (i + 1 >= kept)
            RemoveWithLock(tools[i], FormattedText("the tool keeps %d archives, this one was used least recently", kept));
        close(tools[i].lockFd);
    }
    STROV_MemFree(tools);
    STROV_MemFree(stamp);
}

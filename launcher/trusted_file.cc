#include "trusted_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report.h"

// As many links as the system itself follows in one path before it reports a loop.
static const int kMostLinks = 40;

// Where a walk stands: the directory open so far, its path with the links on the way replaced by their targets,
// what is left of the path, and whom the walk trusts besides root and the user.
struct PathWalk {
    int fd = -1;
    char walked[kPathSize];  // both set before the walk begins
    char rest[kPathSize];
    int links = 0;
    uid_t owner = kNoOwner;
};

enum WalkGoal {
    kWalkToFile,       // the last component is a file, opened for reading
    kWalkToDirectory,  // the last component is a directory, made when missing
};

static bool TrustedOwner(uid_t uid, uid_t owner) {
    return uid == 0 || uid == geteuid() || (owner != kNoOwner && uid == owner);
}

// Why a directory on the way cannot be trusted, or kTrusted. `own`: it must be the user's own, sticky or not.
static TrustFault UntrustedDirectory(const struct stat &st, uid_t owner, bool own, int *error) {
    if (!S_ISDIR(st.st_mode)) {
        *error = ENOTDIR;
        return kTrustCallFailed;
    }
    if (own ? st.st_uid != geteuid() : !TrustedOwner(st.st_uid, owner)) return kTrustOtherOwner;
    bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (own || st.st_uid != 0 || (st.st_mode & S_ISVTX) == 0)) return kTrustOthersWrite;
    return kTrusted;
}

static TrustFault UntrustedFile(const struct stat &st, uid_t owner) {
    if (!TrustedOwner(st.st_uid, owner)) return kTrustOtherOwner;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? kTrustOthersWrite : kTrusted;
}

// Copies `length` bytes of `from` and a NUL into `to` of `size` bytes, at `at`; false when they do not fit.
static bool CopyText(char *to, size_t size, size_t at, const char *from, size_t length) {
    if (at + length >= size) return false;
    memcpy(to + at, from, length);
    to[at + length] = '\0';
    return true;
}

static TrustFault CallFailed(int error, int *kept) {
    *kept = error;
    return kTrustCallFailed;
}

// Takes the next component of `walk->rest` into `name`: 1 when there is one, 0 when none is left, -1 when it is
// longer than a name can be.
static int NextComponent(PathWalk *walk, char *name, size_t size) {
    char *start = walk->rest;
    while (*start == '/') start++;
    size_t length = 0;
    while (start[length] != '/' && start[length] != '\0') length++;
    if (length == 0) return 0;
    if (!CopyText(name, size, 0, start, length)) return -1;
    memmove(walk->rest, start + length, strlen(start + length) + 1);
    return 1;
}

static bool LastComponent(const PathWalk &walk) {
    const char *rest = walk.rest;
    while (*rest == '/') rest++;
    return *rest == '\0';
}

// Follows the link `name` in the directory of the walk, whose status is `st`: a link of a trusted owner only,
// whose target is then walked in its place, from the link's directory or from the root.
static TrustFault FollowLink(PathWalk *walk, const char *name, const struct stat &st, int *error) {
    if (!TrustedOwner(st.st_uid, walk->owner)) return kTrustLinkOfOther;
    if (++walk->links > kMostLinks) return CallFailed(ELOOP, error);
    char target[kPathSize];
    if (ReadLinkAt(walk->fd, name, target, sizeof target) < 0) return CallFailed(errno, error);
    char rest[kPathSize];
    if (snprintf(rest, sizeof rest, "%s/%s", target, walk->rest) >= static_cast<int>(sizeof rest))
        return CallFailed(ENAMETOOLONG, error);
    snprintf(walk->rest, sizeof walk->rest, "%s", rest);
    char *slash = strrchr(walk->walked, '/');
    if (slash != nullptr) *slash = '\0';
    if (target[0] == '/') {
        walk->walked[0] = '\0';
        int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return CallFailed(errno, error);
        close(walk->fd);
        walk->fd = root;
    }
    return kTrusted;
}

// For a directory that would be made in a directory of another user, as a run as root with another user's HOME
// (sudo -E) would: whether the next component is the last and missing; `at` then names it.
static bool WouldBeMadeThere(const PathWalk &walk, int directory, const struct stat &st, char *at, size_t size) {
    if (st.st_uid == geteuid() || st.st_uid == 0) return false;
    PathWalk peek = walk;
    char following[NAME_MAX + 1];
    struct stat missing;
    if (NextComponent(&peek, following, sizeof following) != 1 || !LastComponent(peek) ||
        fstatat(directory, following, &missing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return false;
    snprintf(at, size, "%s/%s", walk.walked, following);
    return true;
}

// Walks `path` (absolute) from the root by the rule, to a file or a directory as `goal` says; `flags` are added to
// O_RDONLY for a file. True with result->fd open; false with the fault in `result`.
static bool WalkTrusted(const char *path, uid_t owner, WalkGoal goal, int flags, TrustedOpen *result) {
    PathWalk walk;
    walk.owner = owner;
    walk.walked[0] = '\0';
    result->at[0] = '\0';
    size_t pathLength = strlen(path);
    TrustFault fault = kTrusted;
    if (!CopyText(result->at, sizeof result->at, 0, path, pathLength) ||
        !CopyText(walk.rest, sizeof walk.rest, 0, path, pathLength)) {
        walk.rest[0] = '\0';
        fault = CallFailed(ENAMETOOLONG, &result->error);
    }
    struct stat st;
    walk.fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fault == kTrusted)
        fault = walk.fd < 0 || fstat(walk.fd, &st) != 0 ? CallFailed(errno, &result->error)
                                                         : UntrustedDirectory(st, owner, false, &result->error);
    bool reached = false;  // the file is open in walk.fd
    char name[NAME_MAX + 1];
    while (fault == kTrusted && !reached) {
        int next = NextComponent(&walk, name, sizeof name);
        if (next == 0) break;
        if (next < 0) {
            fault = CallFailed(ENAMETOOLONG, &result->error);
            break;
        }
        bool last = LastComponent(walk);
        size_t length = strlen(walk.walked);
        size_t nameLength = strlen(name);
        if (!CopyText(walk.walked, sizeof walk.walked, length, "/", 1) ||
            !CopyText(walk.walked, sizeof walk.walked, length + 1, name, nameLength) ||
            !CopyText(result->at, sizeof result->at, 0, walk.walked, length + 1 + nameLength)) {
            fault = CallFailed(ENAMETOOLONG, &result->error);
            break;
        }
        // Each component is opened without following a link and asked on its descriptor what it is; a file is
        // opened for reading at once, and only a link in its place (which O_NOFOLLOW refuses) is opened again.
        bool file = goal == kWalkToFile && last;
        const int asIs = O_PATH | O_NOFOLLOW | O_CLOEXEC;
        int opened = openat(walk.fd, name, file ? O_RDONLY | O_NOFOLLOW | O_CLOEXEC | flags : asIs);
        if (opened < 0 && file && errno == ELOOP) opened = openat(walk.fd, name, asIs);
        if (opened < 0 && goal == kWalkToDirectory) {
            bool missingLast = errno == ENOENT && last;
            if (!missingLast) CopyText(result->at, sizeof result->at, 0, path, pathLength);
            if (!missingLast || (mkdirat(walk.fd, name, 0700) != 0 && errno != EEXIST)) {
                fault = kTrustCannotCreate;
                break;
            }
            opened = openat(walk.fd, name, asIs);
        }
        if (opened < 0 || fstat(opened, &st) != 0) {
            fault = CallFailed(errno, &result->error);
        } else if (S_ISLNK(st.st_mode)) {
            close(opened);
            fault = FollowLink(&walk, name, st, &result->error);
            continue;
        } else if (file) {
            reached = true;
            result->atFile = true;
            fault = UntrustedFile(st, owner);
        } else {
            fault = UntrustedDirectory(st, owner, false, &result->error);
            if (fault != kTrusted && !last && goal == kWalkToDirectory &&
                WouldBeMadeThere(walk, opened, st, result->at, sizeof result->at))
                fault = kTrustInOthersDirectory;
        }
        close(walk.fd);
        walk.fd = opened;
    }
    // A file's path that ends in a directory names no file.
    if (fault == kTrusted && goal == kWalkToFile && !reached) fault = CallFailed(EISDIR, &result->error);
    result->fault = fault;
    if (fault == kTrusted) {
        result->fd = walk.fd;
        return true;
    }
    if (walk.fd >= 0) close(walk.fd);
    return false;
}

uid_t InstallationOwner(const char *home) {
    struct stat st;
    return stat(home, &st) == 0 ? st.st_uid : kNoOwner;
}

bool OpenTrustedFile(const char *path, uid_t owner, int flags, TrustedOpen *result) {
    return WalkTrusted(path, owner, kWalkToFile, flags, result);
}

FileReadStatus ReadTrustedFile(const char *path, uid_t owner, const FileReadRules &rules, FileText *file,
                               TrustedOpen *trust) {
    if (!OpenTrustedFile(path, owner, rules.nonBlocking ? O_NONBLOCK : 0, trust)) {
        if (trust->fault != kTrustCallFailed) return kFileUntrusted;
        file->error = trust->error;
        return kFileOpenFailed;
    }
    FileReadStatus status = ReadBoundedDescriptor(trust->fd, rules, file);
    close(trust->fd);
    trust->fd = -1;
    return status;
}

void ReportUntrustedFile(const char *path, const char *what, const TrustedOpen &trust) {
    if (trust.atFile)
        Fatal(kExitFailure, "Error: %s may be written by another user: %s belongs to root or to the user who runs it, "
              "and only its owner may write it", path, what);
    if (trust.fault == kTrustLinkOfOther)
        Fatal(kExitFailure, "Error: %s may be written by another user: the link %s on its path belongs to another "
              "user than root or the user who runs it", path, trust.at);
    // The file's own directory, or one above it.
    const char *slash = strrchr(path, '/');
    bool parent = slash != nullptr && strlen(trust.at) == static_cast<size_t>(slash - path) &&
                  strncmp(trust.at, path, static_cast<size_t>(slash - path)) == 0;
    if (parent)
        Fatal(kExitFailure, "Error: %s may be written by another user: its directory %s may be written by others "
              "than root or the user who runs it", path, trust.at);
    Fatal(kExitFailure, "Error: %s may be written by another user: the directory %s on its path may be written by "
          "others than root or the user who runs it", path, trust.at);
}

// The archive's words for why its directory cannot be trusted.
static const char *DirectoryFaultText(const TrustedOpen &result) {
    switch (result.fault) {
        case kTrusted: return nullptr;
        case kTrustOtherOwner: return "the directory belongs to another user";
        case kTrustOthersWrite: return "the directory is writable by other users";
        case kTrustLinkOfOther: return "a link on the way belongs to another user";
        case kTrustCannotCreate: return "the directory cannot be created";
        case kTrustInOthersDirectory: return "the directory would be made in a directory of another user";
        case kTrustCallFailed: break;
    }
    if (result.error == ELOOP) return "too many levels of symbolic links";
    if (result.error == ENAMETOOLONG) return "the cache directory's path is too long";
    return "not a directory";
}

int OpenTrustedDirectory(const char *path, const char **why, char *at, size_t size) {
    TrustedOpen result;
    WalkTrusted(path, kNoOwner, kWalkToDirectory, 0, &result);
    *why = DirectoryFaultText(result);
    snprintf(at, size, "%s", result.at);
    return result.fd;
}

int OpenOwnDirectory(int base, const char *name, const char **why) {
    if (mkdirat(base, name, 0700) != 0 && errno != EEXIST) {
        *why = "the directory cannot be created";
        return -1;
    }
    // A link in its place is refused as not a directory.
    int fd = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    TrustedOpen result;
    result.fault = fd < 0 || fstat(fd, &st) != 0 ? CallFailed(ENOTDIR, &result.error)
                                                 : UntrustedDirectory(st, kNoOwner, true, &result.error);
    *why = DirectoryFaultText(result);
    if (*why == nullptr) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

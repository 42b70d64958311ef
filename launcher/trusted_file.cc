#include "trusted_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_read.h"

// Why a directory on the way, with the status `st`, cannot be trusted, or null: it must belong to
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
struct PathWalk {
    int fd = -1;
    char walked[kPathSize] = "";
    char rest[kPathSize] = "";
    int links = 0;
};

// Takes the next component of `walk->rest` into `name`; false when none is left.
static bool NextComponent(PathWalk *walk, char *name, size_t size) {
    char *start = walk->rest;
    while (*start == '/') start++;
    size_t length = strcspn(start, "/");
    if (length == 0 || length >= size) return false;
    snprintf(name, size, "%.*s", static_cast<int>(length), start);
    memmove(walk->rest, start + length, strlen(start + length) + 1);
    return true;
}

static bool LastComponent(const PathWalk &walk) { return walk.rest[strspn(walk.rest, "/")] == '\0'; }

// Follows the link `name` in the directory of the walk: a link of this user or root only, whose target is then
// walked in its place.
static const char *FollowLink(PathWalk *walk, const char *name, const struct stat &st) {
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

int OpenTrustedDirectory(const char *path, const char **why, char *at, size_t size) {
    PathWalk walk;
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
            PathWalk peek = walk;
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

int OpenOwnDirectory(int base, const char *name, const char **why) {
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


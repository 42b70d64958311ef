#include "executable_location.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_read.h"
#include "strov.h"

int ProgramExists(const char *path) {
    struct stat info;
    if (stat(path, &info) != 0) return 0;
    if (S_ISDIR(info.st_mode)) return 0;
    return (info.st_mode & S_IXUSR) != 0 ? 1 : 0;
}

char *Resolve(const char *dir, const char *name) {
    char joined[kPathSize + 1];
    size_t dirLength = strlen(dir);
    size_t nameLength = strlen(name);
    if (dirLength + 1 + nameLength > kPathSize) return nullptr;
    memcpy(joined, dir, dirLength);
    joined[dirLength] = '/';
    memcpy(joined + dirLength + 1, name, nameLength + 1);
    if (ProgramExists(joined) == 0) return nullptr;
    char *resolved = static_cast<char *>(STROV_MemAlloc(kPathSize + 2));
    if (realpath(joined, resolved) == nullptr) snprintf(resolved, kPathSize + 2, "%s", joined);
    return resolved;
}

// Searches `name` in each directory of the search path; relative entries, the empty one included, are taken
// from the current directory. An empty entry after a final ':' is not searched.
static char *SearchPath(const char *name) {
    const char *value = getenv("PATH");
    if (value == nullptr || value[0] == '\0') value = ".";
    size_t size = strlen(value) + 2;
    char *copy = static_cast<char *>(STROV_MemAlloc(size));
    memcpy(copy, value, size - 1);

    char *result = nullptr;
    for (char *entry = copy; result == nullptr && *entry != '\0';) {
        char *end = entry + strcspn(entry, ":");
        bool last = *end == '\0';
        *end = '\0';
        if (entry[0] == '/') {
            result = Resolve(entry, name);
        } else {
            char dir[kPathSize + 2];
            if (getcwd(dir, sizeof dir) != nullptr) {
                char joined[kPathSize + 2];
                if (snprintf(joined, sizeof joined, "%s/%s", dir, entry) < static_cast<int>(sizeof joined))
                    result = Resolve(joined, name);
            }
        }
        if (last) break;
        entry = end + 1;
    }
    STROV_MemFree(copy);
    return result;
}

char *FindExecName(const char *name) {
    if (name[0] == '/') return Resolve("", name + 1);
    if (strchr(name, '/') != nullptr) {
        char cwd[kPathSize + 2];
        if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
        return Resolve(cwd, name);
    }
    return SearchPath(name);
}

const char *SetExecname(const char *program) {
    char target[kPathSize + 1];
    if (ReadLinkAt(AT_FDCWD, "/proc/self/exe", target, sizeof target) >= 0) return STROV_StringDup(target);
    // A path cut short would name another file, or none.
    if (errno == ENAMETOOLONG) return nullptr;
    if (program != nullptr) return FindExecName(program);
    return nullptr;
}

static bool EndsWithBin(const char *path) {
    size_t length = strlen(path);
    return length >= 4 && strcmp(path + length - 4, "/bin") == 0;
}

static void CutAtLastSlash(char *path) { *strrchr(path, '/') = '\0'; }

static bool Fail(char *buffer) {
    buffer[0] = '\0';
    return false;
}

bool ApplicationHomeOf(const char *executable, char *buffer, int size) {
    buffer[0] = '\0';
    // A path that does not fit is not cut into another, wrong home: it fails like any unusable path.
    if (strlen(executable) >= static_cast<size_t>(size) || strchr(executable, '/') == nullptr) return false;
    strcpy(buffer, executable);
    CutAtLastSlash(buffer);                              // the executable's file name
    if (strlen(buffer) <= 3 || strchr(buffer, '/') == nullptr) return Fail(buffer);
    if (!EndsWithBin(buffer)) CutAtLastSlash(buffer);    // an architecture directory below bin
    if (!EndsWithBin(buffer)) return Fail(buffer);
    CutAtLastSlash(buffer);                              // bin itself
    return true;
}

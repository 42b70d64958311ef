#include "executable_location.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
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

// A value of the kernel's record of the process (getauxval), which only a run without /proc asks for: looked up
// then, so that every other run's dynamic linking needs no more of the C library than before.
static unsigned long AuxiliaryValue(unsigned long type) {
    auto *get = reinterpret_cast<unsigned long (*)(unsigned long)>(dlsym(RTLD_DEFAULT, "getauxval"));
    return get != nullptr ? get(type) : 0;
}

bool IsRunningImage(const char *path) {
    auto *mapped = reinterpret_cast<const ElfW(Phdr) *>(AuxiliaryValue(AT_PHDR));
    size_t count = AuxiliaryValue(AT_PHNUM);
    ElfW(Phdr) headers[64];
    if (mapped == nullptr || count == 0 || count > sizeof headers / sizeof headers[0]) return false;
    // Where the program is loaded: the program headers' place in memory against their place in the file, and the
    // segment that maps the file's start, ELF header included.
    const ElfW(Phdr) *own = nullptr;
    const ElfW(Phdr) *start = nullptr;
    for (size_t i = 0; i < count; i++) {
        if (mapped[i].p_type == PT_PHDR) own = &mapped[i];
        if (mapped[i].p_type == PT_LOAD && mapped[i].p_offset == 0 && start == nullptr) start = &mapped[i];
    }
    if (own == nullptr || start == nullptr) return false;
    uintptr_t bias = reinterpret_cast<uintptr_t>(mapped) - own->p_vaddr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ElfW(Ehdr) header;
    auto headersSize = static_cast<ssize_t>(count * sizeof headers[0]);
    bool same = pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                memcmp(&header, reinterpret_cast<const void *>(bias + start->p_vaddr), sizeof header) == 0 &&
                header.e_phnum == count && header.e_phentsize == sizeof headers[0] &&
                pread(fd, headers, headersSize, static_cast<off_t>(header.e_phoff)) == headersSize &&
                memcmp(headers, mapped, headersSize) == 0;
    // The notes, the build ID among them, as they were mapped.
    for (size_t i = 0; same && i < count; i++) {
        if (mapped[i].p_type != PT_NOTE) continue;
        char notes[4096];
        size_t size = mapped[i].p_filesz;
        same = size <= sizeof notes &&
               pread(fd, notes, size, static_cast<off_t>(mapped[i].p_offset)) == static_cast<ssize_t>(size) &&
               memcmp(notes, reinterpret_cast<const void *>(bias + mapped[i].p_vaddr), size) == 0;
    }
    close(fd);
    return same;
}

// The canonical path of the file the kernel executed under the name `executed` (AT_EXECFN): absolute, or relative
// to the working directory the process started in, which the launcher never changes; never searched for.
static char *ExecutedFile(const char *executed) {
    if (executed[0] == '/') return Resolve("", executed + 1);
    char cwd[kPathSize + 2];
    if (getcwd(cwd, sizeof cwd) == nullptr) return nullptr;
    return Resolve(cwd, executed);
}

const char *SetExecname(const char *program) {
    char target[kPathSize + 1];
    if (ReadLinkAt(AT_FDCWD, "/proc/self/exe", target, sizeof target) >= 0) return STROV_StringDup(target);
    // The kernel knows the executable, and its path is longer than the launcher's paths can be.
    if (errno == ENAMETOOLONG) return nullptr;
    // Without /proc: the name the kernel executed, when it names this program (not, say, the script it
    // interprets); else the name it was started under, when that names this program. A copy elsewhere, as
    // another installation has, may be found by name too; only the executed name is the kernel's word.
    const char *executed = reinterpret_cast<const char *>(AuxiliaryValue(AT_EXECFN));
    if (executed != nullptr && IsRunningImage(executed)) return ExecutedFile(executed);
    char *found = program != nullptr ? FindExecName(program) : nullptr;
    if (found != nullptr && IsRunningImage(found)) return found;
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

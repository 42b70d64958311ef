#include "classpath_wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "option_list.h"
#include "strov.h"

bool IsClassPathWildcard(const char *entry, size_t length) {
    return length > 0 && entry[length - 1] == '*' && (length == 1 || entry[length - 2] == '/');
}

bool IsWildcardJarName(const char *name) {
    size_t length = strlen(name);
    if (name[0] == '.' || length < 5) return false;
    const char *suffix = name + length - 4;
    return strcmp(suffix, ".jar") == 0 || strcmp(suffix, ".JAR") == 0;
}

// A text that grows as pieces are appended; its block comes from STROV_MemAlloc and always has room for the
// terminating NUL.
struct GrowingText {
    char *text;
    size_t length;
    size_t capacity;
    int pieces;  // class-path entries written so far
};

static void Append(GrowingText *out, const char *bytes, size_t count) {
    if (out->length + count + 1 > out->capacity) {
        size_t capacity = out->capacity == 0 ? 256 : out->capacity;
        while (capacity < out->length + count + 1) capacity *= 2;
        char *grown = static_cast<char *>(STROV_MemAlloc(capacity));
        if (out->length > 0) memcpy(grown, out->text, out->length);
        STROV_MemFree(out->text);
        out->text = grown;
        out->capacity = capacity;
    }
    memcpy(out->text + out->length, bytes, count);
    out->length += count;
    out->text[out->length] = '\0';
}

// Appends one class-path entry made of `prefix` and `name`, after a separator unless it is the first.
static void AppendEntry(GrowingText *out, const char *prefix, size_t prefixLength, const char *name,
                        size_t nameLength) {
    if (out->pieces++ > 0) Append(out, ":", 1);
    Append(out, prefix, prefixLength);
    Append(out, name, nameLength);
}

// The names of a directory's entries, grown as they are read.
struct NameList {
    char **names;
    int count;
    int capacity;
};

static void AddName(NameList *list, const char *name) {
    if (list->count == list->capacity) {
        int capacity = list->capacity == 0 ? 64 : 2 * list->capacity;
        auto **grown = static_cast<char **>(STROV_MemAlloc(capacity * sizeof(char *)));
        if (list->count > 0) memcpy(grown, list->names, list->count * sizeof(char *));
        STROV_MemFree(list->names);
        list->names = grown;
        list->capacity = capacity;
    }
    list->names[list->count++] = STROV_StringDup(name);
}

// Whether the directory entry is a regular file, following a symbolic link.
static bool IsRegularFile(DIR *directory, const struct dirent *entry) {
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
    struct stat info;
    return fstatat(dirfd(directory), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

static int CompareNames(const void *a, const void *b) {
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// Appends the JAR files of the directory `prefix` names ("" for the current directory), each written as the
// prefix followed by its name, in byte order of the names.
static void AppendJarFiles(GrowingText *out, const char *prefix, size_t prefixLength) {
    char *name = static_cast<char *>(STROV_MemAlloc(prefixLength + 1));
    memcpy(name, prefix, prefixLength);
    name[prefixLength] = '\0';
    DIR *directory = opendir(prefixLength == 0 ? "." : name);
    STROV_MemFree(name);
    if (directory == nullptr) return;

    NameList jars = {nullptr, 0, 0};
    for (const struct dirent *entry; (entry = readdir(directory)) != nullptr;)
        if (IsWildcardJarName(entry->d_name) && IsRegularFile(directory, entry)) AddName(&jars, entry->d_name);
    closedir(directory);

    if (jars.count > 1) qsort(jars.names, jars.count, sizeof(char *), CompareNames);
    for (int i = 0; i < jars.count; i++) {
        AppendEntry(out, prefix, prefixLength, jars.names[i], strlen(jars.names[i]));
        STROV_MemFree(jars.names[i]);
    }
    STROV_MemFree(jars.names);
}

static bool HasWildcard(const char *path) {
    for (const char *entry = path;;) {
        const char *end = strchr(entry, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - entry) : strlen(entry);
        if (IsClassPathWildcard(entry, length)) return true;
        if (end == nullptr) return false;
        entry = end + 1;
    }
}

char *ExpandClassPathWildcards(const char *path) {
    if (!HasWildcard(path)) return nullptr;
    GrowingText out = {nullptr, 0, 0, 0};
    Append(&out, "", 0);
    for (const char *entry = path;;) {
        const char *end = strchr(entry, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - entry) : strlen(entry);
        if (IsClassPathWildcard(entry, length)) AppendJarFiles(&out, entry, length - 1);
        else AppendEntry(&out, entry, length, "", 0);
        if (end == nullptr) return out.text;
        entry = end + 1;
    }
}

void SetExpandedClassPath(const char *path) {
    char *expanded = ExpandClassPathWildcards(path);
    SetClassPath(expanded != nullptr ? expanded : path);
    STROV_MemFree(expanded);
}

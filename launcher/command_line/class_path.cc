#include "class_path.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "option_list.h"
#include "strov.h"
#include "text.h"
#include "trace.h"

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

// Makes room for `count` more bytes and the terminating NUL.
static void Reserve(GrowingText *out, size_t count) {
    if (out->length + count + 1 <= out->capacity) return;
    size_t capacity = out->capacity == 0 ? 256 : out->capacity;
    while (capacity < out->length + count + 1) capacity *= 2;
    char *grown = static_cast<char *>(STROV_MemAlloc(capacity));
    if (out->length > 0) memcpy(grown, out->text, out->length);
    STROV_MemFree(out->text);
    out->text = grown;
    out->capacity = capacity;
}

static void Append(GrowingText *out, const char *bytes, size_t count) {
    Reserve(out, count);
    memcpy(out->text + out->length, bytes, count);
    out->length += count;
    out->text[out->length] = '\0';
}

// Appends one class-path entry made of `prefix` and `name`, after a separator unless it is the first.
static void AppendEntry(GrowingText *out, const char *prefix, size_t prefixLength, const char *name,
                        size_t nameLength) {
    Reserve(out, 1 + prefixLength + nameLength);
    if (out->pieces++ > 0) out->text[out->length++] = ':';
    memcpy(out->text + out->length, prefix, prefixLength);
    memcpy(out->text + out->length + prefixLength, name, nameLength);
    out->length += prefixLength + nameLength;
    out->text[out->length] = '\0';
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

    // The names, each followed by its NUL, one after another in one block.
    GrowingText names = {nullptr, 0, 0, 0};
    for (const struct dirent *entry; (entry = readdir(directory)) != nullptr;) {
        if (!IsWildcardJarName(entry->d_name) || !IsRegularFile(directory, entry)) continue;
        // The VM would read such a name as two entries, the second relative to the current directory.
        if (strchr(entry->d_name, ':') != nullptr) {
            if (_launcher_debug)
                printf("Class-path wildcard: left out %.*s%s: a ':' in its name would split the class path\n",
                       static_cast<int>(prefixLength), prefix, entry->d_name);
            continue;
        }
        Append(&names, entry->d_name, strlen(entry->d_name) + 1);
        names.pieces++;
    }
    closedir(directory);
    if (names.pieces == 0) return;

    auto **sorted = static_cast<char **>(STROV_MemAlloc(names.pieces * sizeof(char *)));
    char *next = names.text;
    for (int i = 0; i < names.pieces; i++, next += strlen(next) + 1) sorted[i] = next;
    qsort(sorted, names.pieces, sizeof(char *), CompareNames);
    Reserve(out, names.length + names.pieces * (prefixLength + 1));
    for (int i = 0; i < names.pieces; i++) AppendEntry(out, prefix, prefixLength, sorted[i], strlen(sorted[i]));
    STROV_MemFree(sorted);
    STROV_MemFree(names.text);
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

void SetExpandedClassPath(LaunchPlan *plan, const char *path) {
    char *expanded = ExpandClassPathWildcards(path);
    SetClassPath(plan, expanded != nullptr ? expanded : path);
    STROV_MemFree(expanded);
}

void SetDeferredClassPath(LaunchPlan *plan, const char *path) {
    SetClassPath(plan, path);
    plan->deferredClassPathOption = plan->numOptions - 1;
}

void ExpandDeferredClassPath(LaunchPlan *plan) {
    if (plan->deferredClassPathOption < 0) return;
    JavaVMOption &option = plan->options[plan->deferredClassPathOption];
    plan->deferredClassPathOption = -1;
    const char *path = option.optionString + sizeof kClassPathOption - 1;
    if (plan->classPath != path) return;  // a later class path overrides it
    char *expanded = ExpandClassPathWildcards(path);
    if (expanded == nullptr) return;
    char *text = JoinedText(kClassPathOption, expanded);
    STROV_MemFree(expanded);
    option.optionString = text;
    plan->classPath = text + sizeof kClassPathOption - 1;
}

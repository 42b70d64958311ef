#include <string.h>

#include "version_select.h"

extern char **environ;

// 1 when the environment entry `entry` ("NAME=value") belongs to `name`.
static int match_noeq(const char *entry, const char *name) {
    size_t length = strlen(name);
    return strncmp(entry, name, length) == 0 && entry[length] == '=' ? 1 : 0;
}

// Removes the first entry of `name` by moving the later ones down; the removed text is not released, since
// it may belong to the start-up environment or to whoever put it.
static int borrowed_unsetenv(const char *name) {
    if (name == nullptr || name[0] == '\0' || strchr(name, '=') != nullptr) return -1;
    if (environ == nullptr) return 0;
    char **entry = environ;
    while (*entry != nullptr && match_noeq(*entry, name) == 0) entry++;
    for (; *entry != nullptr; entry++) entry[0] = entry[1];
    return 0;
}

int UnsetEnv(const char *name) { return borrowed_unsetenv(name); }

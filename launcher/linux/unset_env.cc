#include <string.h>

#include "version_select.h"

extern char **environ;

// 1 when the environment entry `entry` ("NAME=value") belongs to `name`.
static int match_noeq(const char *entry, const char *name) {
    size_t length = strlen(name);
    return strncmp(entry, name, length) == 0 && entry[length] == '=' ? 1 : 0;
}

// Removes every entry of `name` by moving the later ones down, in order: a process started with a raw
// environment may hold a name more than once, and getenv finds only the first. The removed texts are not
// released, since they may belong to the start-up environment or to whoever put them.
static int borrowed_unsetenv(const char *name) {
    if (name == nullptr || name[0] == '\0' || strchr(name, '=') != nullptr) return -1;
    if (environ == nullptr) return 0;
    char **kept = environ;
    for (char **entry = environ; *entry != nullptr; entry++)
        if (match_noeq(*entry, name) == 0) *kept++ = *entry;
    *kept = nullptr;
    return 0;
}

int UnsetEnv(const char *name) { return borrowed_unsetenv(name); }

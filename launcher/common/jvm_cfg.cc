/*
 * Parses the installation's jvm.cfg into the global knownVMs table, which grows as it fills, and
 * supports lookups by name and a final release. ReadKnownVMs opens the file and hands each fgets
 * chunk to ReadKnownVMLine. ReadKnownVMLine splits the name column from the keyword column, warns
 * about malformed lines and stores only lines whose type is still known at the end. KnownVMIndex
 * scans entries in file order, so when a name appears twice, the first entry wins.
 */
#include "jvm_cfg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher.h"
#include "report.h"
#include "strov.h"
#include "trace_clock.h"

KnownVM *knownVMs = nullptr;
int knownVMsCount = 0;
int knownVMsLimit = 0;

static const char whiteSpace[] = " \t";

// The limit doubles, starting at 10, and is raised to `needed` when doubling falls short. Limit 10
// with needed 10 gives 20; limit 10 with needed 25 gives 25. Only the first knownVMsLimit old
// entries are copied.
void GrowKnownVMs(int needed) {
    int newLimit = knownVMsLimit == 0 ? 10 : 2 * knownVMsLimit;
    if (newLimit <= needed) newLimit = needed;
    auto *grown = static_cast<KnownVM *>(STROV_MemAlloc(newLimit * sizeof(KnownVM)));
    if (knownVMs != nullptr) memcpy(grown, knownVMs, knownVMsLimit * sizeof(KnownVM));
    STROV_MemFree(knownVMs);
    knownVMs = grown;
    knownVMsLimit = newLimit;
}

// The keyword column is not ended in place, so matching is by prefix: "WARN -x" and "WARNING" both
// give VM_WARN.
static int KeywordType(const char *column) {
    static const struct { const char *keyword; int type; } keywords[] = {
        {"KNOWN", VM_KNOWN}, {"ALIASED_TO", VM_ALIASED_TO}, {"WARN", VM_WARN},
        {"IGNORE", VM_IGNORE}, {"ERROR", VM_ERROR}, {"IF_SERVER_CLASS", VM_IF_SERVER_CLASS},
    };
    for (const auto &k : keywords)
        if (strncmp(column, k.keyword, strlen(k.keyword)) == 0) return k.type;
    return VM_UNKNOWN;
}

static void Warn(const char *what, int lineNumber, const char *fileName) {
    fprintf(stderr, "Warning: %s on line %d of `%s'\n", what, lineNumber, fileName);
}

// The second name of an ALIASED_TO or IF_SERVER_CLASS line: after the keyword column and its separators,
// ended in place. Null when the line ends first.
static char *SecondName(char *keywordColumn) {
    // With keywordColumn "ALIASED_TO  -server extra", this skips "ALIASED_TO" and the spaces and
    // cuts at the next blank, returning "-server".
    char *p = keywordColumn + strcspn(keywordColumn, whiteSpace);
    if (*p == '\0') return nullptr;
    p += strspn(p, whiteSpace);
    if (*p == '\0') return nullptr;
    p[strcspn(p, whiteSpace)] = '\0';
    return p;
}

void ReadKnownVMLine(char *line, int lineNumber, const char *fileName) {
    if (line[0] == '#') return;
    // A missing '-' only warns; the line is still stored.
    if (line[0] != '-') Warn("no leading -", lineNumber, fileName);
    // Room is made before parsing, even for a line that is later dropped.
    if (knownVMsCount >= knownVMsLimit) GrowKnownVMs(knownVMsCount);

    // Only a newline ends a line: a last line without one keeps all of its characters.
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';

    int type = VM_UNKNOWN;
    char *name = line;
    char *second = nullptr;
    char *separator = line + strcspn(line, whiteSpace);
    char *keyword = separator + strspn(separator, whiteSpace);
    // A line with only a name, such as "-server", leaves the type VM_UNKNOWN and is not stored.
    if (*separator == '\0' || *keyword == '\0') {
        Warn("missing VM type", lineNumber, fileName);
    } else {
        *separator = '\0';
        type = KeywordType(keyword);
        if (type == VM_UNKNOWN) {
            Warn("unknown VM type", lineNumber, fileName);
            // An unrecognised keyword is still recorded, treated as KNOWN.
            type = VM_KNOWN;
        } else if (type == VM_ALIASED_TO || type == VM_IF_SERVER_CLASS) {
            second = SecondName(keyword);
            if (second == nullptr) {
                Warn(type == VM_ALIASED_TO ? "missing VM alias" : "missing server class VM", lineNumber, fileName);
                // An alias or server-class line without its second name is dropped entirely.
                type = VM_UNKNOWN;
            }
        }
    }

    // The trace shows dropped lines too, with the slot they would have taken.
    if (_launcher_debug) printf("jvm.cfg[%d] = ->%s<-\n", knownVMsCount, name);
    if (type == VM_UNKNOWN) return;

    KnownVM *entry = &knownVMs[knownVMsCount];
    entry->name = STROV_StringDup(name);
    entry->vmType = type;
    entry->alias = nullptr;
    entry->server_class = nullptr;
    if (type == VM_ALIASED_TO) {
        entry->alias = STROV_StringDup(second);
        if (_launcher_debug)
            printf("    name: %s  vmType: %s  alias: %s\n", entry->name, "VM_ALIASED_TO", entry->alias);
    } else if (type == VM_IF_SERVER_CLASS) {
        entry->server_class = STROV_StringDup(second);
        if (_launcher_debug)
            printf("    name: %s  vmType: %s  server_class: %s\n", entry->name, "VM_IF_SERVER_CLASS",
                   entry->server_class);
    }
    knownVMsCount++;
}

int ReadKnownVMs(const char *runtimeDir, const char *arch, bool speculative) {
    long start = TraceClock();
    char fileName[kPathSize + 64];
    snprintf(fileName, sizeof fileName, "%s/lib/%s/jvm.cfg", runtimeDir, arch);

    FILE *file = fopen(fileName, "r");
    if (file == nullptr) {
        // Speculative callers get -1 instead of the process exiting.
        if (speculative) return -1;
        ReportErrorMessage2("Error: could not open `%s'", fileName, true);
        exit(1);
    }
    // A longer line is read in pieces, each handled as a line of its own.
    char line[4116];
    int lineNumber = 0;
    while (fgets(line, sizeof line, file) != nullptr) ReadKnownVMLine(line, ++lineNumber, fileName);
    fclose(file);

    if (_launcher_debug) printf("%ld micro seconds to parse jvm.cfg\n", TraceClock() - start);
    return knownVMsCount;
}

int KnownVMIndex(const char *name) {
    // "-J-server" finds the entry "-server", because table names keep their leading '-'.
    if (strncmp(name, "-J", 2) == 0) name += 2;
    for (int i = 0; i < knownVMsCount; i++)
        if (strcmp(name, knownVMs[i].name) == 0) return i;
    return -1;
}

void FreeKnownVMs(void) {
    for (int i = 0; i < knownVMsCount; i++) {
        STROV_MemFree(const_cast<char *>(knownVMs[i].name));
        knownVMs[i].name = nullptr;
    }
    STROV_MemFree(knownVMs);
}

/*
 * Reads jvm.cfg line by line into a growing table of known VM flavours, keeping each line's name,
 * type and second name as copied texts. ReadKnownVMs opens the file and hands each piece that
 * fgets returns to ReadKnownVMLine, which parses it without printing and reports its faults in a
 * JvmCfgLine. ReportLine then turns those faults into warnings and, when tracing, prints the
 * stored entry. KnownVMIndex looks flavours up by name, and FreeKnownVMs releases every copied
 * text and the table's block.
 */
#include "jvm_cfg.h"

#include <stdio.h>
#include <string.h>

#include "trace.h"
#include "text.h"
#include "file_read.h"
#include "report.h"
#include "strov.h"

static const char whiteSpace[] = " \t";

// Makes room for at least `needed` entries.
static void GrowKnownVMs(KnownVMTable *table, int needed) {
    // The first growth gives 10 slots and each later one doubles, with `needed` as the floor: a
    // limit of 10 becomes 20.
    int newLimit = table->knownVMsLimit == 0 ? 10 : 2 * table->knownVMsLimit;
    if (newLimit <= needed) newLimit = needed;
    auto *grown = static_cast<KnownVM *>(STROV_MemAlloc(newLimit * sizeof(KnownVM)));
    if (table->knownVMs != nullptr) memcpy(grown, table->knownVMs, table->knownVMsLimit * sizeof(KnownVM));
    STROV_MemFree(table->knownVMs);
    table->knownVMs = grown;
    table->knownVMsLimit = newLimit;
}

static int KeywordType(const char *column) {
    // Each keyword is matched as a prefix of the rest of the line, first match in this order, so
    // "KNOWN anything" and "KNOWNX" both count as KNOWN.
    static const struct { const char *keyword; int type; } keywords[] = {
        {"KNOWN", VM_KNOWN}, {"ALIASED_TO", VM_ALIASED_TO}, {"WARN", VM_WARN},
        {"IGNORE", VM_IGNORE}, {"ERROR", VM_ERROR}, {"IF_SERVER_CLASS", VM_IF_SERVER_CLASS},
    };
    for (const auto &k : keywords)
        if (StartsWith(column, k.keyword)) return k.type;
    return VM_UNKNOWN;
}

const char *JvmCfgFaultText(JvmCfgFault fault) {
    switch (fault) {
        case kNoLeadingDash: return "no leading -";
        case kMissingVmType: return "missing VM type";
        case kUnknownVmType: return "unknown VM type";
        case kMissingVmAlias: return "missing VM alias";
        case kMissingServerClassVm: return "missing server class VM";
    }
    // Reached only for a value outside the enum.
    return "";
}

// The second name of an ALIASED_TO or IF_SERVER_CLASS line: after the keyword column and its separators,
// ended in place. Null when the line ends first.
static char *SecondName(char *keywordColumn) {
    char *p = keywordColumn + strcspn(keywordColumn, whiteSpace);
    if (*p == '\0') return nullptr;
    p += strspn(p, whiteSpace);
    if (*p == '\0') return nullptr;
    // For "-client ALIASED_TO -server", `keywordColumn` is "ALIASED_TO -server", and "-server" is
    // ended in place and returned.
    p[strcspn(p, whiteSpace)] = '\0';
    return p;
}

// There is room for two faults: a missing dash can come with at most one of the others, since the
// type checks exclude each other.
static void AddFault(JvmCfgLine *result, JvmCfgFault fault) { result->faults[result->faultCount++] = fault; }

JvmCfgLine ReadKnownVMLine(KnownVMTable *table, char *line) {
    JvmCfgLine result = {};
    if (line[0] == '#') {
        result.comment = true;
        return result;
    }
    if (line[0] != '-') AddFault(&result, kNoLeadingDash);
    // Grows before the line is parsed, so a free slot exists for the store below; a line that
    // stores nothing may still grow the table.
    if (table->knownVMsCount >= table->knownVMsLimit) GrowKnownVMs(table, table->knownVMsCount);

    // Only a newline ends a line: a last line without one keeps all of its characters.
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';

    int type = VM_UNKNOWN;
    char *second = nullptr;
    char *separator = line + strcspn(line, whiteSpace);
    char *keyword = separator + strspn(separator, whiteSpace);
    // The first case is a line with a name only; the second is a name followed only by blanks.
    if (*separator == '\0' || *keyword == '\0') {
        AddFault(&result, kMissingVmType);
    } else {
        *separator = '\0';
        type = KeywordType(keyword);
        if (type == VM_UNKNOWN) {
            AddFault(&result, kUnknownVmType);
            // An unknown keyword is warned about but still stored, as a plain known flavour.
            type = VM_KNOWN;
        } else if (type == VM_ALIASED_TO || type == VM_IF_SERVER_CLASS) {
            second = SecondName(keyword);
            if (second == nullptr) {
                AddFault(&result, type == VM_ALIASED_TO ? kMissingVmAlias : kMissingServerClassVm);
                // A missing second name drops the line from the table.
                type = VM_UNKNOWN;
            }
        }
    }
    result.name = line;
    if (type == VM_UNKNOWN) return result;

    KnownVM *entry = &table->knownVMs[table->knownVMsCount++];
    entry->name = STROV_StringDup(line);
    entry->vmType = type;
    entry->alias = type == VM_ALIASED_TO ? STROV_StringDup(second) : nullptr;
    entry->server_class = type == VM_IF_SERVER_CLASS ? STROV_StringDup(second) : nullptr;
    result.stored = true;
    return result;
}

// The warnings and trace lines of one line read into the table.
static void ReportLine(const KnownVMTable &table, const JvmCfgLine &line, int lineNumber, const char *fileName) {
    for (int i = 0; i < line.faultCount; i++)
        Warn("Warning: %s on line %d of `%s'", JvmCfgFaultText(line.faults[i]), lineNumber, fileName);
    if (!_launcher_debug) return;
    // Prints the stored entry's index, or the index the next entry would take when nothing was
    // stored.
    printf("jvm.cfg[%d] = ->%s<-\n", table.knownVMsCount - (line.stored ? 1 : 0), line.name);
    if (!line.stored) return;
    const KnownVM &entry = table.knownVMs[table.knownVMsCount - 1];
    if (entry.vmType == VM_ALIASED_TO)
        printf("    name: %s  vmType: %s  alias: %s\n", entry.name, "VM_ALIASED_TO", entry.alias);
    else if (entry.vmType == VM_IF_SERVER_CLASS)
        printf("    name: %s  vmType: %s  server_class: %s\n", entry.name, "VM_IF_SERVER_CLASS", entry.server_class);
}

int ReadKnownVMs(KnownVMTable *table, const char *runtimeDir, const char *arch) {
    long start = TraceClock();
    char fileName[kPathSize + 64];
    snprintf(fileName, sizeof fileName, "%s/lib/%s/jvm.cfg", runtimeDir, arch);

    FILE *file = fopen(fileName, "r");
    if (file == nullptr) Fatal(kExitFailure, "Error: could not open `%s'", fileName);
    // A longer line is read in pieces, each handled as a line of its own.
    char line[4116];
    int lineNumber = 0;
    while (fgets(line, sizeof line, file) != nullptr) {
        JvmCfgLine read = ReadKnownVMLine(table, line);
        // Each piece of a split line and each comment line takes a line number, so warnings number
        // fgets pieces.
        lineNumber++;
        if (!read.comment) ReportLine(*table, read, lineNumber, fileName);
    }
    fclose(file);

    if (_launcher_debug) printf("%ld micro seconds to parse jvm.cfg\n", TraceClock() - start);
    // The table's whole count, including any entries it held before this file.
    return table->knownVMsCount;
}

int KnownVMIndex(const KnownVMTable &table, const char *name) {
    // "-J-server" is looked up as "-server"; with duplicate names, only the first can be found.
    if (StartsWith(name, "-J")) name += 2;
    for (int i = 0; i < table.knownVMsCount; i++)
        if (strcmp(name, table.knownVMs[i].name) == 0) return i;
    return -1;
}

void FreeKnownVMs(KnownVMTable *table) {
    for (int i = 0; i < table->knownVMsCount; i++) {
        KnownVM &entry = table->knownVMs[i];
        STROV_MemFree(const_cast<char *>(entry.name));
        STROV_MemFree(const_cast<char *>(entry.alias));
        STROV_MemFree(const_cast<char *>(entry.server_class));
    }
    STROV_MemFree(table->knownVMs);
    *table = KnownVMTable{};
}

// The installation's VM configuration file, jvm.cfg: which VM flavours exist, their aliases, and which are
// refused or replaced. Read once into the table of known VMs; entry 0 is the default flavour.
#pragma once

enum VmType {
    VM_UNKNOWN = -1,
    VM_KNOWN = 0,
    VM_ALIASED_TO = 1,
    VM_WARN = 2,
    VM_ERROR = 3,
    VM_IF_SERVER_CLASS = 4,
    VM_IGNORE = 5,
};

struct KnownVM {
    const char *name;          // the name column with its leading '-', e.g. -server
    int vmType;                // a VmType value
    const char *alias;         // VM_ALIASED_TO: the name this entry stands for
    const char *server_class;  // VM_IF_SERVER_CLASS: the flavour to use on a server-class machine
};

// The table of known VMs; its blocks come from STROV_MemAlloc.
struct KnownVMTable {
    KnownVM *knownVMs = nullptr;
    int knownVMsCount = 0;
    int knownVMsLimit = 0;
};

// A table name without its first character (normally the leading '-'). An empty name stays empty.
inline const char *DropFirstChar(const char *name) { return name[0] != '\0' ? name + 1 : name; }

// What one line of jvm.cfg gave: the faults to warn about, in order, and its name column.
enum JvmCfgFault { kNoLeadingDash, kMissingVmType, kUnknownVmType, kMissingVmAlias, kMissingServerClassVm };
struct JvmCfgLine {
    bool comment;          // a line beginning with '#': nothing else is set
    JvmCfgFault faults[2];
    int faultCount;
    const char *name;      // the name column, ended in place when a type column follows
    bool stored;           // the line became the table's last entry
};

// The text of a fault, as the warning "Warning: <text> on line <n> of `<file>'" shows it.
const char *JvmCfgFaultText(JvmCfgFault fault);

// Reads one line of jvm.cfg (its newline, if any, still on) into the table. The buffer is modified. A function
// over a buffer for tests and fuzzing: it prints nothing.
JvmCfgLine ReadKnownVMLine(KnownVMTable *table, char *line);

// Reads runtimeDir/lib/arch/jvm.cfg into the table, warning about malformed lines, and returns the number of
// entries stored. Ends the run with status 1 when the file cannot be opened.
int ReadKnownVMs(KnownVMTable *table, const char *runtimeDir, const char *arch);

// Index of the first entry named `name` (a leading "-J" is dropped first), or -1.
int KnownVMIndex(const KnownVMTable &table, const char *name);

// Releases the table and every text it holds; it is empty afterwards.
void FreeKnownVMs(KnownVMTable *table);

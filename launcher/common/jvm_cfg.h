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

// A table name without its first character (normally the leading '-'). An empty name stays empty.
inline const char *DropFirstChar(const char *name) { return name[0] != '\0' ? name + 1 : name; }

extern KnownVM *knownVMs;
extern int knownVMsCount;
extern int knownVMsLimit;

// Reads runtimeDir/lib/arch/jvm.cfg into the table, warning about malformed lines. Returns the number of
// entries stored. When the file cannot be opened: -1 if `speculative`, else reports it and exits with status 1.
int ReadKnownVMs(const char *runtimeDir, const char *arch, bool speculative);

// Reads one line of jvm.cfg (its newline, if any, still on) into the table: `lineNumber` and `fileName` name
// it in warnings. The buffer is modified. Used by ReadKnownVMs; a function over a buffer for tests.
void ReadKnownVMLine(char *line, int lineNumber, const char *fileName);

// Makes room for at least `needed` entries.
void GrowKnownVMs(int needed);

// Index of the first entry named `name` (a leading "-J" is dropped first), or -1.
int KnownVMIndex(const char *name);

// Releases the table; it is not used again.
void FreeKnownVMs(void);

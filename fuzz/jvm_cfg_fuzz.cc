// The VM configuration file: the input is a whole jvm.cfg, read line by line as ReadKnownVMs reads it and
// then by ReadKnownVMs itself from a file; both must give the same table. The table is checked, looked up,
// printed in the usage text and used to choose a VM flavour.
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "jvm_cfg.h"
#include "launcher.h"
#include "strov.h"
#include "usage.h"
#include "vm_type.h"

namespace {

// ReadKnownVMs reads with fgets into a buffer of this size: a longer line arrives in pieces.
constexpr size_t kLineBuffer = 4116;

bool HasBlank(const char *text) { return strpbrk(text, " \t\n") != nullptr; }

// The first entry named `name`, by a plain search.
int FirstNamed(const char *name) {
    for (int i = 0; i < knownVMsCount; i++)
        if (strcmp(knownVMs[i].name, name) == 0) return i;
    return -1;
}

// What a look-up of `name` should find: a leading "-J" is not part of the name.
int LookUp(const char *name) { return FirstNamed(strncmp(name, "-J", 2) == 0 ? name + 2 : name); }

void CheckEntries(int lines) {
    FUZZ_CHECK(knownVMsCount >= 0 && knownVMsCount <= knownVMsLimit);
    FUZZ_CHECK(knownVMsCount <= lines);
    for (int i = 0; i < knownVMsCount; i++) {
        const KnownVM &vm = knownVMs[i];
        FUZZ_CHECK(vm.name != nullptr && !HasBlank(vm.name));
        FUZZ_CHECK(vm.vmType >= VM_KNOWN && vm.vmType <= VM_IGNORE);
        FUZZ_CHECK((vm.alias != nullptr) == (vm.vmType == VM_ALIASED_TO));
        FUZZ_CHECK((vm.server_class != nullptr) == (vm.vmType == VM_IF_SERVER_CLASS));
        if (vm.alias != nullptr) FUZZ_CHECK(vm.alias[0] != '\0' && !HasBlank(vm.alias));
        if (vm.server_class != nullptr) FUZZ_CHECK(vm.server_class[0] != '\0' && !HasBlank(vm.server_class));
        // A name given with "-J" in front finds the first entry of that name, whatever the name is.
        std::string prefixed = std::string("-J") + vm.name;
        int found = KnownVMIndex(prefixed.c_str());
        FUZZ_CHECK(found >= 0 && found <= i && found == FirstNamed(vm.name));
        if (strncmp(vm.name, "-J", 2) != 0) FUZZ_CHECK(KnownVMIndex(vm.name) == found);
    }
}

// Releases the table. FreeKnownVMs takes the names and the table; the alias and server-class texts are
// left to the process's end in the launcher, and freed here so that the leak check stays useful.
void ResetTable() {
    for (int i = 0; i < knownVMsCount; i++) {
        STROV_MemFree(const_cast<char *>(knownVMs[i].alias));
        STROV_MemFree(const_cast<char *>(knownVMs[i].server_class));
    }
    FreeKnownVMs();
    knownVMs = nullptr;
    knownVMsCount = 0;
    knownVMsLimit = 0;
}

// The table's contents, to compare two readings.
std::vector<std::string> Snapshot() {
    std::vector<std::string> rows;
    for (int i = 0; i < knownVMsCount; i++) {
        const KnownVM &vm = knownVMs[i];
        rows.push_back(std::string(vm.name) + "|" + std::to_string(vm.vmType) + "|" +
                       (vm.alias != nullptr ? vm.alias : "-") + "|" +
                       (vm.server_class != nullptr ? vm.server_class : "-"));
    }
    return rows;
}

// An installation whose lib/amd64/jvm.cfg is the input.
struct Installation {
    fuzz::MemoryFile config;
    fuzz::ScratchDirectory directory;
    Installation() {
        directory.Directory("lib");
        directory.Directory("lib/amd64");
        if (symlink(config.path(), directory.File("lib/amd64/jvm.cfg").c_str()) != 0) abort();
    }
};

Installation &TheInstallation() {
    static Installation installation;
    return installation;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    TheInstallation();
    fuzz::Quiet();
    unsetenv("KRAD_ALTERNATE_VM");
    progname = "java";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The trace lines have their own formatting of the table; take them on every other input.
    _launcher_debug = size % 2 == 1;

    char line[kLineBuffer];
    int lineNumber = 0;
    size_t start = 0;
    while (start < size) {
        size_t length = 0;
        while (start + length < size && length < kLineBuffer - 1) {
            if (data[start + length++] == '\n') break;
        }
        memcpy(line, data + start, length);
        line[length] = '\0';
        ReadKnownVMLine(line, ++lineNumber, "jvm.cfg");
        start += length;
    }
    CheckEntries(lineNumber);

    std::vector<std::string> byLines = Snapshot();
    ResetTable();
    TheInstallation().config.Write(data, size);
    int count = ReadKnownVMs(TheInstallation().directory.path().c_str(), "amd64", true);
    FUZZ_CHECK(count == knownVMsCount);
    FUZZ_CHECK(Snapshot() == byLines);

    // A piece of the input as a name to look up and as a flavour option on a command line: the last line,
    // without its line end.
    size_t last = size;
    while (last > 0 && data[last - 1] == '\n') last--;
    size_t first = last;
    while (first > 0 && data[first - 1] != '\n') first--;
    std::string name(reinterpret_cast<const char *>(data) + first, last - first);
    name.resize(strlen(name.c_str()));
    int index = KnownVMIndex(name.c_str());
    FUZZ_CHECK(index == LookUp(name.c_str()));

    if (knownVMsCount > 0) {
        PrintUsage();
        // Speculative: a refusal, an alias cycle or an unresolvable alias gives "ERROR" instead of an exit.
        char program[] = "launcher";
        char *argv[] = {program, name.data(), nullptr};
        int argc = 2;
        char **args = argv;
        const char *type = CheckJvmType(&argc, &args, true);
        FUZZ_CHECK(type != nullptr);
        FUZZ_CHECK(args[argc] == nullptr && args[0] == program);
        // The flavour option is taken out; anything else stays.
        bool chosen = name[0] == '-' && index >= 0;
        bool alternate = name[0] == '-' && !chosen && (strncmp(name.c_str(), "-XXaltjvm=", 10) == 0 ||
                                                       strncmp(name.c_str(), "-J-XXaltjvm=", 12) == 0);
        FUZZ_CHECK(argc == (chosen || alternate ? 1 : 2));
        if (alternate) {
            FUZZ_CHECK(type == name.c_str() + (name[1] == 'X' ? 10 : 12));
        } else if (!chosen) {
            FUZZ_CHECK(type == DropFirstChar(knownVMs[0].name));
        } else {
            // Aliases are followed to a real entry; a cycle or a name not in the table is a refusal.
            int k = index;
            bool refused = false;
            for (int hops = 0; !refused && knownVMs[k].vmType == VM_ALIASED_TO; hops++) {
                int next = LookUp(knownVMs[k].alias);
                refused = hops > knownVMsCount || next < 0;
                k = next;
            }
            if (!refused && knownVMs[k].vmType == VM_ERROR) refused = true;
            if (refused) {
                FUZZ_CHECK(strcmp(type, "ERROR") == 0);
            } else if (knownVMs[k].vmType == VM_WARN || knownVMs[k].vmType == VM_IGNORE) {
                FUZZ_CHECK(type == DropFirstChar(knownVMs[0].name));
            } else {
                FUZZ_CHECK(type == DropFirstChar(knownVMs[k].name));
            }
        }
        STROV_MemFree(args);
    }
    ResetTable();
    return 0;
}

// The VM configuration file: the input is a whole jvm.cfg, read line by line as ReadKnownVMs reads it and
// then by ReadKnownVMs itself from a file; both must give the same table. Each line is checked against a plain
// reading of its columns (the faults to warn about, the entry stored), and the table is looked up, printed in
// the usage text and used to choose a VM flavour.
#include <errno.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "argument_files.h"
#include "command_line.h"
#include "command_line_build.h"
#include "fuzz_support.h"
#include "jvm_cfg.h"
#include "trace.h"
#include "report.h"
#include "strov.h"
#include "usage.h"
#include "vm_flavour.h"

namespace {

// ReadKnownVMs reads with fgets into a buffer of this size: a longer line arrives in pieces.
constexpr size_t kLineBuffer = 4116;

// The first entry named `name`, by a plain search.
int FirstNamed(const KnownVMTable &table, const char *name) {
    for (int i = 0; i < table.knownVMsCount; i++)
        if (strcmp(table.knownVMs[i].name, name) == 0) return i;
    return -1;
}

// What a look-up of `name` should find: a leading "-J" is not part of the name.
int LookUp(const KnownVMTable &table, const char *name) {
    return FirstNamed(table, strncmp(name, "-J", 2) == 0 ? name + 2 : name);
}

// The columns of a line, separated by runs of spaces and tabs; a line that begins with one has an empty name
// column, and blanks at the end begin no column.
std::vector<std::string> Columns(const std::string &text) {
    std::vector<std::string> columns;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(" \t", at);
        if (end == std::string::npos) end = text.size();
        columns.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(" \t", end);
        if (at == std::string::npos) break;
    }
    return columns;
}

// What one line must give: a comment, or the faults in their order and the entry, if any.
struct ExpectedLine {
    bool comment = false;
    std::vector<JvmCfgFault> faults;
    std::string nameColumn;
    bool nameEnded = false;  // a type column follows the name, which is ended in place
    bool stored = false;
    int vmType = VM_UNKNOWN;
    std::string second;  // the alias or the server-class flavour
};

// The type column names its type by beginning with the keyword; none of them begins another.
int TypeOfColumn(const std::string &column) {
    static const struct {
        const char *keyword;
        int type;
    } kKeywords[] = {{"KNOWN", VM_KNOWN}, {"ALIASED_TO", VM_ALIASED_TO}, {"WARN", VM_WARN}, {"ERROR", VM_ERROR},
                     {"IF_SERVER_CLASS", VM_IF_SERVER_CLASS}, {"IGNORE", VM_IGNORE}};
    for (const auto &k : kKeywords)
        if (column.compare(0, strlen(k.keyword), k.keyword) == 0) return k.type;
    return VM_UNKNOWN;
}

// A line is "<name> <type> [<second name>]"; only its one line end is dropped.
ExpectedLine ModelLine(std::string text) {
    ExpectedLine line;
    if (!text.empty() && text[0] == '#') {
        line.comment = true;
        return line;
    }
    if (text.empty() || text[0] != '-') line.faults.push_back(kNoLeadingDash);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> columns = Columns(text);
    line.nameColumn = columns.empty() ? "" : columns[0];
    if (columns.size() < 2) {
        line.faults.push_back(kMissingVmType);
        return line;
    }
    line.nameEnded = true;
    line.vmType = TypeOfColumn(columns[1]);
    if (line.vmType == VM_UNKNOWN) {
        line.faults.push_back(kUnknownVmType);
        line.vmType = VM_KNOWN;
    }
    if (line.vmType == VM_ALIASED_TO || line.vmType == VM_IF_SERVER_CLASS) {
        if (columns.size() < 3) {
            line.faults.push_back(line.vmType == VM_ALIASED_TO ? kMissingVmAlias : kMissingServerClassVm);
            return line;
        }
        line.second = columns[2];
    }
    line.stored = true;
    return line;
}

// Reads one piece of the input into the table and checks what it gave against the model.
void ReadAndCheckLine(KnownVMTable *table, char *text) {
    ExpectedLine expected = ModelLine(text);
    int countBefore = table->knownVMsCount;
    JvmCfgLine read = ReadKnownVMLine(table, text);
    FUZZ_CHECK(read.comment == expected.comment);
    FUZZ_CHECK(read.stored == expected.stored);
    FUZZ_CHECK(table->knownVMsCount == countBefore + (expected.stored ? 1 : 0));
    FUZZ_CHECK(table->knownVMsCount <= table->knownVMsLimit);
    if (expected.comment) {
        FUZZ_CHECK(read.faultCount == 0 && read.name == nullptr);
        return;
    }
    FUZZ_CHECK(read.faultCount == static_cast<int>(expected.faults.size()));
    for (int i = 0; i < read.faultCount; i++) FUZZ_CHECK(read.faults[i] == expected.faults[i]);
    FUZZ_CHECK(read.name == text && strncmp(read.name, expected.nameColumn.c_str(), expected.nameColumn.size()) == 0);
    if (expected.nameEnded) FUZZ_CHECK(expected.nameColumn == read.name);
    if (!expected.stored) return;
    const KnownVM &vm = table->knownVMs[table->knownVMsCount - 1];
    FUZZ_CHECK(expected.nameColumn == vm.name && vm.vmType == expected.vmType);
    FUZZ_CHECK((vm.alias != nullptr) == (vm.vmType == VM_ALIASED_TO));
    FUZZ_CHECK((vm.server_class != nullptr) == (vm.vmType == VM_IF_SERVER_CLASS));
    if (vm.alias != nullptr) FUZZ_CHECK(expected.second == vm.alias);
    if (vm.server_class != nullptr) FUZZ_CHECK(expected.second == vm.server_class);
}

void CheckLookUps(const KnownVMTable &table) {
    for (int i = 0; i < table.knownVMsCount; i++) {
        const KnownVM &vm = table.knownVMs[i];
        // A name given with "-J" in front finds the first entry of that name, whatever the name is.
        std::string prefixed = std::string("-J") + vm.name;
        int found = KnownVMIndex(table, prefixed.c_str());
        FUZZ_CHECK(found >= 0 && found <= i && found == FirstNamed(table, vm.name));
        if (strncmp(vm.name, "-J", 2) != 0) FUZZ_CHECK(KnownVMIndex(table, vm.name) == found);
    }
}

// The table's contents, to compare two readings.
std::vector<std::string> Snapshot(const KnownVMTable &table) {
    std::vector<std::string> rows;
    for (int i = 0; i < table.knownVMsCount; i++) {
        const KnownVM &vm = table.knownVMs[i];
        rows.push_back(std::string(vm.name) + "|" + std::to_string(vm.vmType) + "|" +
                       (vm.alias != nullptr ? vm.alias : "-") + "|" +
                       (vm.server_class != nullptr ? vm.server_class : "-"));
    }
    return rows;
}

void Release(KnownVMTable *table) {
    FreeKnownVMs(table);
    FUZZ_CHECK(table->knownVMs == nullptr && table->knownVMsCount == 0 && table->knownVMsLimit == 0);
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

// The command line "launcher <name>" of a tool wrapper through CheckJvmType against the model of the flavour rules: the flavour
// option is taken out, aliases are followed to a real entry, WARN and IGNORE fall back to the default, and an
// ERROR entry, an alias cycle or an alias to nothing is a refusal. A refusal ends the process, so it is made in
// a child, which must end with status 1. A child costs several inputs' time, so a refusal is checked only when
// `forkRefusal` is set: the caller sets it for one input size in 16, so that a failure replays.
void CheckChoice(const KnownVMTable &table, std::string &name, int index, bool forkRefusal) {
    bool chosen = name[0] == '-' && index >= 0;
    bool alternate = name[0] == '-' && !chosen && (strncmp(name.c_str(), "-XXaltjvm=", 10) == 0 ||
                                                   strncmp(name.c_str(), "-J-XXaltjvm=", 12) == 0);
    int k = index;
    bool refused = false;
    if (chosen) {
        for (int hops = 0; !refused && table.knownVMs[k].vmType == VM_ALIASED_TO; hops++) {
            int next = LookUp(table, table.knownVMs[k].alias);
            refused = hops > table.knownVMsCount || next < 0;
            k = next;
        }
        if (!refused && table.knownVMs[k].vmType == VM_ERROR) refused = true;
    }

    // A tool wrapper's command line, whose every word the flavour stage reads.
    static const char *const kNone[] = {nullptr};
    static const LauncherDefinition kTool = {"4.2.0_03-b11", true, kNone, 0, kNone, 0, false};
    char program[] = "launcher";
    char *argv[] = {program, name.data(), nullptr};
    CommandLine line;
    HandOverFiles handOver;
    BuildCommandLine(kTool, 2, argv, &line, &handOver);
    if (refused) {
        if (!forkRefusal) {
            STROV_MemFree(line.words);
            return;
        }
        pid_t child = fork();
        FUZZ_CHECK(child >= 0);
        if (child == 0) {
            // The status Fatal gives, before libFuzzer's and the leak checker's exit handlers can change it.
            on_exit([](int status, void *) { _exit(status); }, nullptr);
            CheckJvmType(table, &line);
            _exit(kExitSuccess);
        }
        int status = 0;
        pid_t waited;
        // libFuzzer's timer signal may interrupt the wait.
        do waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        FUZZ_CHECK(waited == child);
        FUZZ_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == kExitFailure);
        STROV_MemFree(line.words);
        return;
    }

    const char *type = CheckJvmType(table, &line);
    FUZZ_CHECK(type != nullptr);
    // The flavour option is taken: no later stage reads it; anything else stays.
    FUZZ_CHECK(line.count == 1 && line.words[0].text == name.data());
    FUZZ_CHECK(Counts(line.words[0]) == !(chosen || alternate));
    const char *defaultName = DropFirstChar(table.knownVMs[0].name);
    if (alternate) {
        FUZZ_CHECK(type == name.c_str() + (name[1] == 'X' ? 10 : 12));
    } else if (!chosen) {
        FUZZ_CHECK(type == defaultName);
    } else if (table.knownVMs[k].vmType == VM_WARN || table.knownVMs[k].vmType == VM_IGNORE) {
        FUZZ_CHECK(type == defaultName);
    } else {
        FUZZ_CHECK(type == DropFirstChar(table.knownVMs[k].name));
    }
    STROV_MemFree(line.words);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    TheInstallation();
    fuzz::Quiet();
    unsetenv("KRAD_ALTERNATE_VM");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The trace lines have their own formatting of the table; take them on every other input.
    _launcher_debug = size % 2 == 1;

    KnownVMTable byLines;
    char line[kLineBuffer];
    size_t start = 0;
    while (start < size) {
        size_t length = 0;
        while (start + length < size && length < kLineBuffer - 1) {
            if (data[start + length++] == '\n') break;
        }
        memcpy(line, data + start, length);
        line[length] = '\0';
        ReadAndCheckLine(&byLines, line);
        start += length;
    }
    CheckLookUps(byLines);
    std::vector<std::string> rows = Snapshot(byLines);
    Release(&byLines);

    KnownVMTable table;
    TheInstallation().config.Write(data, size);
    int count = ReadKnownVMs(&table, TheInstallation().directory.path().c_str(), "amd64");
    FUZZ_CHECK(count == table.knownVMsCount);
    FUZZ_CHECK(Snapshot(table) == rows);

    // A piece of the input as a name to look up and as a flavour option on a command line: the last line,
    // without its line end.
    size_t last = size;
    while (last > 0 && data[last - 1] == '\n') last--;
    size_t first = last;
    while (first > 0 && data[first - 1] != '\n') first--;
    std::string name(reinterpret_cast<const char *>(data) + first, last - first);
    name.resize(strlen(name.c_str()));
    int index = KnownVMIndex(table, name.c_str());
    FUZZ_CHECK(index == LookUp(table, name.c_str()));

    if (table.knownVMsCount > 0) {
        PrintUsage(table);
        // The seeds that end in a refusal are padded to such a size (make_seeds.py).
        CheckChoice(table, name, index, size % 16 == 0);
    }
    Release(&table);
    return 0;
}

/*
 * Decides which VM flavour the run uses. CheckJvmType starts from the KRAD_ALTERNATE_VM
 * environment value and lets each command-line word that the early stages read override it, where
 * a word is either a '-'-prefixed name of the known-VM table or an "-XXaltjvm=" value. A table
 * pick is resolved through FollowAliases and then judged by its vmType. An altjvm or environment
 * value is returned exactly as given. With no request at all, DefaultRequest supplies the table's
 * first entry. FlavourWordsOf hands the same table to the command line's sources through
 * NamesFlavour.
 */
#include "vm_flavour.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "trace.h"
#include "option_words.h"
#include "report.h"
#include "strov.h"

void TraceServerClassAnswer(void) {
    if (_launcher_debug) printf("ServerClassMachine: returns default value of %s\n", "false");
}

// The directory or flavour text of "-XXaltjvm=" (also written "-J-XXaltjvm="), or null for another word.
static const char *AltJvmValue(const char *arg) {
    const OptionWord *entry = FindLauncherWord(arg);
    if (entry == nullptr || (entry->readBy & kReadByFlavour) == 0) return nullptr;
    // The value is the text after the first '='; for "-XXaltjvm=/opt/vm" that is "/opt/vm".
    return strchr(arg, '=') + 1;
}

static const char *DefaultRequest(const KnownVMTable &table) {
    const KnownVM &first = table.knownVMs[0];
    // The table's first entry is the default, and its name loses its leading character, so
    // "-server" yields "server".
    const char *request = DropFirstChar(first.name);
    if (first.vmType == VM_IF_SERVER_CLASS) TraceServerClassAnswer();
    if (_launcher_debug) printf("Default VM: %s\n", request);
    return request;
}

// Follows the chosen entry's aliases to a real entry and returns its index; ends the run when they lead nowhere.
static int FollowAliases(const KnownVMTable &table, int index) {
    // Each hop moves to the entry the alias names. The hop count only exceeds the table's size if
    // some entry was visited twice. For example, with 3 entries where "-a" aliases "-b" and "-b"
    // aliases "-a", the fourth hop fails.
    for (int hops = 0; table.knownVMs[index].vmType == VM_ALIASED_TO; hops++) {
        const char *alias = table.knownVMs[index].alias;
        if (hops > table.knownVMsCount) Fatal(kExitFailure, "Error: Corrupt jvm.cfg file; cycle in alias list.");
        index = KnownVMIndex(table, alias);
        if (index < 0) Fatal(kExitFailure, "Error: Unable to resolve VM alias %s", alias);
    }
    return index;
}

static bool NamesFlavour(const void *table, const char *word) {
    // The table comes in as void* so that FlavourWords can carry it beside a plain function.
    // Matching is exact, so "-server" matches but "server" does not.
    const auto &vms = *static_cast<const KnownVMTable *>(table);
    for (int i = 0; i < vms.knownVMsCount; i++)
        if (strcmp(word, vms.knownVMs[i].name) == 0) return true;
    return false;
}

FlavourWords FlavourWordsOf(const KnownVMTable &table) { return FlavourWords{NamesFlavour, &table}; }

const char *CheckJvmType(const KnownVMTable &table, CommandLine *line) {
    const char *request = getenv("KRAD_ALTERNATE_VM");
    int chosen = -1;
    for (int i = 0; i < line->count; i++) {
        CommandWord &word = line->words[i];
        if (!EarlyStagesRead(*line, word)) continue;
        const char *arg = word.text;
        // Only words beginning with '-' are looked up in the table, and a word that matches an
        // entry is not also tried as "-XXaltjvm=".
        int index = arg[0] == '-' ? KnownVMIndex(table, arg) : -1;
        const char *altJvm = index < 0 ? AltJvmValue(arg) : nullptr;
        if (index >= 0) {
            chosen = index;
            request = DropFirstChar(table.knownVMs[index].name);
        } else if (altJvm != nullptr) {
            request = altJvm;
            // Resetting chosen lets a later altjvm cancel an earlier table pick. "-client
            // -XXaltjvm=/x" returns "/x" unresolved, while "-XXaltjvm=/x -client" resolves client.
            chosen = -1;
        } else {
            continue;
        }
        // Every selecting word is marked, not just the winning one, so none of them reaches a
        // later stage.
        word.actedOn |= kReadByFlavour;
    }

    if (request == nullptr) return DefaultRequest(table);
    // An environment or altjvm value skips alias resolution and the type checks.
    if (chosen < 0) return request;

    chosen = FollowAliases(table, chosen);
    request = DropFirstChar(table.knownVMs[chosen].name);
    const char *defaultName = DropFirstChar(table.knownVMs[0].name);
    switch (table.knownVMs[chosen].vmType) {
        case VM_WARN:
            Warn("Warning: %s VM not supported; %s VM will be used", request, defaultName);
            return defaultName;
        case VM_IGNORE:
            return defaultName;
        case VM_ERROR:
            Fatal(kExitFailure, "Error: %s VM not supported", request);
        default:
            return request;
    }
}

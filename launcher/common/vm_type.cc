/*
 * Picks this run's VM type from the known-VM table. A VM option on the command line wins over
 * KRAD_ALTERNATE_VM, and the last such option counts; with neither, the first table entry (or its
 * server-class name) is the default. CheckJvmType strips the VM options into a new argument
 * vector. Then, only when a table entry was chosen, it follows aliases through FollowAliases and
 * applies that entry's warn, ignore or error kind.
 */
#include "vm_type.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jvm_cfg.h"
#include "launcher.h"
#include "report.h"
#include "strov.h"

static bool IsAltJvmOption(const char *arg) {
    return strncmp(arg, "-XXaltjvm=", 10) == 0 || strncmp(arg, "-J-XXaltjvm=", 12) == 0;
}

static const char *DefaultRequest(void) {
    const char *request = DropFirstChar(knownVMs[0].name);
    if (knownVMs[0].vmType == VM_IF_SERVER_CLASS && ServerClassMachine())
        request = DropFirstChar(knownVMs[0].server_class);
    if (_launcher_debug) printf("Default VM: %s\n", request);
    return request;
}

// Follows the chosen entry's aliases to a real entry; returns its index, or -1 after reporting unless speculative.
static int FollowAliases(int index, bool speculative) {
    for (int hops = 0; knownVMs[index].vmType == VM_ALIASED_TO; hops++) {
        int next = KnownVMIndex(knownVMs[index].alias);
        // More hops than the table has entries can only mean the aliases loop.
        if (hops > knownVMsCount) {
            if (speculative) return -1;
            ReportErrorMessage("Error: Corrupt jvm.cfg file; cycle in alias list.", true);
            exit(1);
        }
        if (next < 0) {
            if (speculative) return -1;
            ReportErrorMessage2("Error: Unable to resolve VM alias %s", knownVMs[index].alias, true);
            exit(1);
        }
        index = next;
    }
    return index;
}

const char *CheckJvmType(int *argc, char ***argv, bool speculative) {
    int count = *argc;
    char **args = *argv;
    const char *request = getenv("KRAD_ALTERNATE_VM");
    int chosen = -1;

    // count + 1 slots: at most every argument is kept, plus the terminating null.
    auto **kept = static_cast<char **>(STROV_MemAlloc((count + 1) * sizeof(char *)));
    int keptCount = 0;
    kept[keptCount++] = args[0];
    for (int i = 1; i < count; i++) {
        char *arg = args[i];
        if (arg[0] != '-') {
            kept[keptCount++] = arg;
            continue;
        }
        int index = KnownVMIndex(arg);
        if (index >= 0) {
            chosen = index;
            request = DropFirstChar(knownVMs[index].name);
        } else if (IsAltJvmOption(arg)) {
            // Example: for "-XXaltjvm=dir", arg[1] is 'X', so the request starts 10 bytes in, at
            // "dir"; the "-J-XXaltjvm=" form skips 12.
            request = arg + (arg[1] == 'X' ? 10 : 12);
            // Reset, so that an earlier table option does not send this text through alias
            // handling.
            chosen = -1;
        } else {
            kept[keptCount++] = arg;
        }
    }
    kept[keptCount] = nullptr;
    *argc = keptCount;
    *argv = kept;

    if (request == nullptr) return DefaultRequest();
    // An alternate-VM text, from the option or the environment, is returned as is, without alias
    // or kind checks.
    if (chosen < 0) return request;

    chosen = FollowAliases(chosen, speculative);
    if (chosen < 0) return "ERROR";
    request = DropFirstChar(knownVMs[chosen].name);
    switch (knownVMs[chosen].vmType) {
        case VM_WARN:
            if (!speculative)
                fprintf(stderr, "Warning: %s VM not supported; %s VM will be used\n", request,
                        DropFirstChar(knownVMs[0].name));
            return DropFirstChar(knownVMs[0].name);
        case VM_IGNORE:
            return DropFirstChar(knownVMs[0].name);
        case VM_ERROR:
            if (speculative) return "ERROR";
            ReportErrorMessage2("Error: %s VM not supported", request, true);
            exit(1);
        default:
            return request;
    }
}

#include "class_data_decision.h"

#include <stdio.h>
#include <string.h>

#include "launcher.h"
#include "strov.h"

ArchiveMode ArchiveModeOfRelease(int feature) {
    if (feature >= 19) return kArchiveAutomatic;
    if (feature >= 13) return kArchiveWriteAtExit;
    return kArchiveUnsupported;
}

// The name of a "-XX:" flag without its '+' or '-' and without "=value": copied into `buffer`.
static void FlagName(const char *option, char *buffer, size_t size) {
    const char *name = option + 4;
    if (*name == '+' || *name == '-') name++;
    size_t length = strcspn(name, "=");
    if (length >= size) length = size - 1;
    memcpy(buffer, name, length);
    buffer[length] = '\0';
}

static bool IsSharingOption(const char *option) {
    if (StartsWith(option, "-Xshare")) return true;
    if (!StartsWith(option, "-XX:")) return false;
    char name[128];
    FlagName(option, name, sizeof name);
    static const char *const parts[] = {"Shared", "Archive", "AOT", "DynamicDump", "CDS"};
    for (const char *part : parts)
        if (strstr(name, part) != nullptr) return true;
    return false;
}

// Tried on VMs 17 and 25: with these, writing an archive at exit fails the run, or VM 17 refuses to start at
// all when asked to write one. Module patching and upgrades; an appended boot class path (a non-empty
// directory there fails the dump); agents; the user's own system class loader; no compressed class pointers
// (no base archive); and option files, whose contents the launcher does not see.
static bool IsExcludingOption(const char *option) {
    static const char *const prefixes[] = {
        "--patch-module", "--upgrade-module-path", "--limit-modules", "-Djdk.module.patch.",
        "-Djdk.module.upgrade.path=", "-Djdk.module.limitmods=", "-Xbootclasspath", "-javaagent:", "-agentlib:",
        "-agentpath:", "-Xrun", "-Djava.system.class.loader=", "-XX:-UseCompressedClassPointers", "-XX:Flags=",
        "-XX:VMOptionsFile=",
    };
    for (const char *prefix : prefixes)
        if (StartsWith(option, prefix)) return true;
    return false;
}

// "-Xlog" alone logs everything; otherwise the selection (up to the next ':') decides.
static bool LogsSharing(const char *option) {
    if (!StartsWith(option, "-Xlog")) return false;
    const char *rest = option + 5;
    if (*rest == '\0') return true;
    if (*rest != ':') return false;
    char selection[256];
    size_t length = strcspn(rest + 1, ":");
    if (length == 0) return true;
    if (length >= sizeof selection) length = sizeof selection - 1;
    memcpy(selection, rest + 1, length);
    selection[length] = '\0';
    return strstr(selection, "cds") != nullptr || strstr(selection, "aot") != nullptr ||
           strstr(selection, "all") != nullptr;
}

ArchiveOptionKind ClassifyVmOption(const char *option) {
    if (IsSharingOption(option)) return kOptionSharing;
    if (IsExcludingOption(option)) return kOptionExcludes;
    if (LogsSharing(option)) return kOptionLogsSharing;
    return kOptionNeutral;
}

ArchiveAction ChooseArchiveAction(const ArchiveState &state, const char **reason) {
    *reason = nullptr;
    if (state.mode == kArchiveUnsupported) {
        *reason = "the VM's release keeps no dynamic class-data archive";
        return kActionNone;
    }
    if (state.holder && state.room && state.mode == kArchiveAutomatic) return kActionAutoCreate;
    if (state.valid) return kActionMap;
    if (state.holder && state.room) return kActionWriteAtExit;
    *reason = state.holder ? "too little free space to write an archive"
                           : "another run holds the archive's lock and no checked archive is there";
    return kActionNone;
}

// 64-bit FNV-1a over `length` bytes, continuing from `hash`.
static uint64_t HashBytes(uint64_t hash, const char *text, size_t length) {
    for (size_t i = 0; i < length; i++) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ULL;
    return hash;
}

uint32_t ArchiveKeyHash(const char *vmLibrary, const char *classPath) {
    // The terminating 0 of the first text separates the two.
    uint64_t hash = HashBytes(14695981039346656037ULL, vmLibrary, strlen(vmLibrary) + 1);
    hash = HashBytes(hash, classPath, strlen(classPath));
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// `text` limited to 64 characters of [A-Za-z0-9._+-], others replaced by '_'.
static void FileNamePart(const char *text, char *part) {
    size_t i = 0;
    for (; text[i] != '\0' && i < 64; i++) {
        char c = text[i];
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '+' || c == '-';
        part[i] = plain ? c : '_';
    }
    part[i] = '\0';
}

bool ArchiveFileName(const char *launcherName, const char *vmRelease, uint32_t hash, const char *launcherRelease,
                     char *buffer, size_t size) {
    char launcher[65], vm[65], release[65];
    FileNamePart(launcherName, launcher);
    FileNamePart(vmRelease, vm);
    FileNamePart(launcherRelease, release);
    int length = snprintf(buffer, size, "%s-%s-%08x-%s.jsa", launcher, vm, static_cast<unsigned>(hash), release);
    return length > 0 && static_cast<size_t>(length) < size;
}

static ArchiveDecision NoArchive(const char *reason, const char *detail = nullptr) {
    ArchiveDecision decision;
    decision.reason = reason;
    decision.detail = detail;
    return decision;
}

static ArchiveDecision MoreFacts(void) {
    ArchiveDecision decision;
    decision.needsMoreFacts = true;
    return decision;
}

static const char *OptionWithValue(const char *name, const char *value) {
    size_t size = strlen(name) + strlen(value) + 1;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(option, size, "%s%s", name, value);
    return option;
}

static void AddVmOption(ArchiveDecision *decision, const char *option) {
    decision->vmOptions[decision->vmOptionCount++] = option;
}

// The VM options of the chosen action.
static ArchiveDecision Ask(const ArchiveFacts &facts, ArchiveAction action) {
    if (action == kActionMap && facts.checkedPath == nullptr)
        return NoArchive("no /proc/self/fd to hand the checked archive to the VM");
    ArchiveDecision decision;
    decision.action = action;
    if (action == kActionMap) {
        AddVmOption(&decision, OptionWithValue("-XX:SharedArchiveFile=", facts.checkedPath));
    } else if (action == kActionAutoCreate) {
        AddVmOption(&decision, "-XX:+AutoCreateSharedArchive");
        AddVmOption(&decision, OptionWithValue("-XX:SharedArchiveFile=", facts.archivePath));
    } else {
        AddVmOption(&decision, OptionWithValue("-XX:ArchiveClassesAtExit=", facts.writtenPath));
    }
    // Without these the VMs print hundreds of warnings about classes they leave out, on standard output.
    // The "aot" tag is where VM 25 moved some of them; VM 17 refuses that tag.
    if (!facts.userLogsSharing) {
        AddVmOption(&decision, "-Xlog:cds*=off");
        if (facts.feature >= 25) AddVmOption(&decision, "-Xlog:aot*=off");
    }
    decision.maps = action == kActionMap || (action == kActionAutoCreate && facts.valid);
    return decision;
}

ArchiveDecision DecideArchive(const ArchiveFacts &facts) {
    if (!facts.runsTool) return NoArchive("the run starts no tool");
    if (facts.setId) return NoArchive("the launcher runs set-user-ID or set-group-ID");
    if (facts.culprit != nullptr)
        return NoArchive(facts.culpritKind == kOptionSharing ? "the run has a class-data sharing option of its own"
                                                             : "the run has an option under which the VM keeps no archive",
                         facts.culprit);
    if (facts.gathered == kGatheredRun) return MoreFacts();

    if (facts.vmProblem != nullptr) return NoArchive(facts.vmProblem, facts.vmDetail);
    if (facts.mode == kArchiveUnsupported)
        return NoArchive("the VM's release keeps no dynamic class-data archive", facts.vmRelease);
    if (!facts.baseArchive) return NoArchive("the VM has no base archive", facts.baseArchivePath);
    if (facts.classPathProblem != nullptr) return NoArchive(facts.classPathProblem, facts.classPathDetail);
    if (facts.gathered == kGatheredVm) return MoreFacts();

    if (facts.storeProblem != nullptr) return NoArchive(facts.storeProblem, facts.storeDetail);
    const char *reason = nullptr;
    ArchiveAction action = ChooseArchiveAction(ArchiveState{facts.mode, facts.holder, facts.valid, facts.room}, &reason);
    if (action == kActionNone) return NoArchive(reason, facts.invalidReason);
    return Ask(facts, action);
}

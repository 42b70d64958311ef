#include "class_data_decision.h"

#include <stdio.h>
#include <string.h>

#include "option_list.h"
#include "strov.h"
#include "text.h"

ArchiveMode ArchiveModeOfRelease(int feature) {
    if (feature >= 25) return kArchiveAotCache;
    if (feature >= 13) return kArchiveWriteAtExit;
    return kArchiveUnsupported;
}

const char *ArchiveExtension(ArchiveMode mode) { return mode == kArchiveAotCache ? ".aot" : ".jsa"; }

// The name of a "-XX:" flag without its '+' or '-' and without "=value": copied into `buffer`.
static void FlagName(const char *option, char *buffer, size_t size) {
    const char *name = option + 4;
    if (*name == '+' || *name == '-') name++;
    size_t length = strcspn(name, "=");
    if (length >= size) length = size - 1;
    memcpy(buffer, name, length);
    buffer[length] = '\0';
}

static bool AnyPrefix(const char *option, const char *const *prefixes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (StartsWith(option, prefixes[i])) return true;
    return false;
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
// or another object alignment (no base archive for VM 17); and option files, whose contents the launcher
// does not see.
static bool IsExcludingOption(const char *option) {
    static const char *const prefixes[] = {
        "--patch-module", "--upgrade-module-path", "--limit-modules", "-Djdk.module.patch.",
        "-Djdk.module.upgrade.path=", "-Djdk.module.limitmods=", "-Xbootclasspath", "-javaagent:", "-agentlib:",
        "-agentpath:", "-Xrun", "-Djava.system.class.loader=", "-XX:-UseCompressedClassPointers",
        "-XX:ObjectAlignmentInBytes=", "-XX:Flags=", "-XX:VMOptionsFile=",
    };
    return AnyPrefix(option, prefixes, sizeof prefixes / sizeof *prefixes);
}

// Whether one selection of -Xlog ("tag+tag*=level", "all", or empty for all) takes in the archive's messages.
// Tried on VMs 17 and 25: a run that makes an archive logs in the tag sets of "cds" (VM 17) and "aot" (VM 25) and
// in sets with them ("cds+class", "cds+heap", "aot+class"), and nowhere else that a plain run does not: so a
// selection counts when its level is not "off" and it is "all", names "cds" or "aot", or ends in '*', which may
// take in such a set.
static bool SelectsArchiveMessages(const char *selection, size_t length) {
    const char *equals = static_cast<const char *>(memchr(selection, '=', length));
    size_t tags = equals != nullptr ? static_cast<size_t>(equals - selection) : length;
    if (equals != nullptr && length - tags - 1 == 3 && strncmp(equals + 1, "off", 3) == 0) return false;
    if (tags == 0 || (tags == 3 && strncmp(selection, "all", 3) == 0)) return true;
    if (selection[tags - 1] == '*') return true;
    for (size_t i = 0; i < tags;) {
        size_t tag = strcspn(selection + i, "+=");
        if (tag > tags - i) tag = tags - i;
        if (tag == 3 && (strncmp(selection + i, "cds", 3) == 0 || strncmp(selection + i, "aot", 3) == 0)) return true;
        i += tag + 1;
    }
    return false;
}

// Whether a -Xlog option would show the archive's messages wherever it sends them: "-Xlog" alone logs everything,
// "-Xlog:disable" and the help nothing, and otherwise each selection (up to the next ':', separated by ',')
// counts. The VM reads _JAVA_OPTIONS after the launcher's own options, and a file output is beyond the reach of
// the launcher's "-Xlog:...=off" for standard output and error: such a run must not make an archive.
static bool ShowsArchiveMessages(const char *option) {
    if (strcmp(option, "-Xlog") == 0) return true;
    if (!StartsWith(option, "-Xlog:")) return false;
    const char *what = option + 6;
    size_t end = strcspn(what, ":");
    if ((end == 7 && strncmp(what, "disable", 7) == 0) || (end == 4 && strncmp(what, "help", 4) == 0)) return false;
    if (end == 0) return true;
    for (size_t i = 0; i < end;) {
        size_t length = strcspn(what + i, ",:");
        if (length > 0 && SelectsArchiveMessages(what + i, length)) return true;
        i += length + 1;
    }
    return false;
}

// Tried on VMs 17 and 25: an archive made under another heap size (beyond 32 GB compressed object pointers
// end), collector, pointer or string layout, or module graph maps no class at all.
static bool ShapesArchive(const char *option) {
    static const char *const prefixes[] = {
        "-Xmx", "-XX:MaxHeapSize=", "-XX:MaxRAM", "-XX:HeapBaseMinAddress=", "-XX:CompressedClassSpaceSize=",
        "--add-modules", "--module-path", "--add-exports", "--add-opens", "--add-reads", "-Djdk.module.",
    };
    if (AnyPrefix(option, prefixes, sizeof prefixes / sizeof *prefixes)) return true;
    if (!StartsWith(option, "-XX:+") && !StartsWith(option, "-XX:-")) return false;
    char name[128];
    FlagName(option, name, sizeof name);
    static const char *const flags[] = {"UseCompressedOops", "CompactStrings", "UseCompactObjectHeaders",
                                        "EnableJVMCI", "UseJVMCICompiler", "ZGenerational"};
    for (const char *flag : flags)
        if (strcmp(name, flag) == 0) return true;
    size_t length = strlen(name);
    return StartsWith(name, "Use") && length > 5 && strcmp(name + length - 2, "GC") == 0;
}

ArchiveOptionKind ClassifyVmOption(const char *option) {
    if (IsSharingOption(option)) return kOptionSharing;
    if (IsExcludingOption(option)) return kOptionExcludes;
    if (ShowsArchiveMessages(option)) return kOptionLogsSharing;
    if (ShapesArchive(option)) return kOptionShapes;
    return kOptionNeutral;
}

bool MayTurnCompressedOopsOff(const char *option) {
    static const char *const prefixes[] = {"-XX:-UseCompressedOops", "-Xmx", "-XX:MaxHeapSize=", "-XX:MaxRAM",
                                           "-XX:+UseZGC"};
    return AnyPrefix(option, prefixes, sizeof prefixes / sizeof *prefixes);
}

bool AddressSpaceSuffices(ArchiveMode mode, unsigned long long limit, unsigned long long maxHeap, bool heapByMemory,
                          unsigned long long physical) {
    unsigned long long heap = maxHeap;
    if (heap == 0) heap = heapByMemory ? physical : physical / 4 < limit / 2 ? physical / 4 : limit / 2;
    unsigned long long beyond = mode == kArchiveAotCache ? kBeyondHeapToRecord : kBeyondHeapToWrite;
    return limit >= heap && limit - heap >= beyond;
}

// The heap size the run's option sets, in *facts; the last one counts, as for the VM.
static void ScanHeapSize(const char *option, ArchiveFacts *facts) {
    const char *size = StartsWith(option, "-Xmx") ? option + 4
                       : StartsWith(option, "-XX:MaxHeapSize=") ? option + 16 : nullptr;
    jlong bytes = 0;
    if (size != nullptr && parse_stack_size(size, &bytes)) facts->maxHeap = static_cast<unsigned long long>(bytes);
    if (StartsWith(option, "-XX:MaxRAM")) facts->heapByMemory = true;
}

static void AddShaping(ArchiveFacts *facts, const char *option) {
    if (facts->shapingCount == facts->shapingSize) {
        int size = facts->shapingSize == 0 ? 8 : facts->shapingSize * 2;
        auto **larger = static_cast<const char **>(STROV_MemAlloc(size * sizeof(char *)));
        for (int i = 0; i < facts->shapingCount; i++) larger[i] = facts->shaping[i];
        STROV_MemFree(facts->shaping);
        facts->shaping = larger;
        facts->shapingSize = size;
    }
    facts->shaping[facts->shapingCount++] = option;
}

void ScanVmOption(const char *option, ArchiveFacts *facts) {
    ArchiveOptionKind kind = ClassifyVmOption(option);
    if ((kind == kOptionSharing || kind == kOptionExcludes) && facts->culprit == nullptr) {
        facts->culprit = option;
        facts->culpritKind = kind;
    }
    if (kind == kOptionLogsSharing && facts->logger == nullptr) facts->logger = option;
    if (kind == kOptionShapes) AddShaping(facts, option);
    if (MayTurnCompressedOopsOff(option)) facts->compressedOopsMayBeOff = true;
    ScanHeapSize(option, facts);
}

ArchiveAction ChooseArchiveAction(const ArchiveState &state, Refusal *why) {
    *why = Refusal{};
    if (state.mode == kArchiveUnsupported) {
        why->reason = "the VM's release keeps no class-data archive";
        return kActionNone;
    }
    if (state.valid && !state.stale) return kActionMap;
    if (state.holder && state.refusal.reason == nullptr)
        return state.mode == kArchiveAotCache ? kActionRecord : kActionWriteAtExit;
    if (state.valid) return kActionMap;
    if (state.holder) *why = state.refusal;
    else why->reason = "another run holds the archive's lock and no checked archive is there";
    return kActionNone;
}

ArchiveVerdict JudgeMappedArchive(int status, long loaded, long shared, long madeWith) {
    if (status != 0 || loaded <= 0) return kVerdictUnknown;
    if (shared == 0) return kVerdictUseless;
    if (madeWith > 0 && loaded > 2 * madeWith) return kVerdictSmall;
    return kVerdictUseful;
}

bool BackingOff(const AttemptRecord &record, uint64_t madeFrom, long long now) {
    const long long kDay = 24 * 60 * 60;
    // A last attempt dated ahead of the clock (the clock was set back since) has expired: otherwise the wait
    // would last until that date and a day.
    return record.attempts >= 2 && record.madeFrom == madeFrom && record.last <= now && now - record.last < kDay;
}

bool JudgeDue(const AttemptRecord &record) {
    const long kFirstJudged = 2, kJudgedEvery = 16;
    return record.mapped < kFirstJudged || record.mapped % kJudgedEvery == 0;
}

AttemptRecord BeginAttempt(const AttemptRecord &last, uint64_t madeFrom, long long now) {
    AttemptRecord record;
    record.attempts = last.madeFrom == madeFrom ? last.attempts + 1 : 1;
    record.last = now;
    record.madeFrom = madeFrom;
    record.outcome = kOutcomeStarted;
    return record;
}

bool TakeVerdict(ArchiveVerdict verdict, AttemptRecord *record) {
    AttemptOutcome was = record->outcome;
    if (verdict == kVerdictUseless) {
        record->outcome = kOutcomeUseless;
    } else if (verdict == kVerdictSmall) {
        record->outcome = kOutcomeSmall;
    } else if (verdict == kVerdictUseful && was != kOutcomeSmall) {
        bool changed = record->attempts != 0 || was != kOutcomeUseful;
        record->attempts = 0;
        record->outcome = kOutcomeUseful;
        return changed;
    }
    return record->outcome != was || verdict == kVerdictUseless;
}

uint64_t HashMore(uint64_t hash, const void *bytes, size_t length) {
    const unsigned char *byte = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length; i++) hash = (hash ^ byte[i]) * 1099511628211ULL;
    return hash;
}

uint32_t ArchiveKeyHash(const char *vmLibrary, const char *classPath, const char *const *shaping, int shapingCount) {
    // The terminating 0 of each text separates it from the next.
    uint64_t hash = HashMore(kHashStart, vmLibrary, strlen(vmLibrary) + 1);
    hash = HashMore(hash, classPath, strlen(classPath));
    for (int i = 0; i < shapingCount; i++) {
        hash = HashMore(hash, "", 1);
        hash = HashMore(hash, shaping[i], strlen(shaping[i]));
    }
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
                     const char *extension, char *buffer, size_t size) {
    char launcher[65], vm[65], release[65];
    FileNamePart(launcherName, launcher);
    FileNamePart(vmRelease, vm);
    FileNamePart(launcherRelease, release);
    int length = snprintf(buffer, size, "%s-%s-%08x-%s%s", launcher, vm, static_cast<unsigned>(hash), release,
                          extension);
    return length > 0 && static_cast<size_t>(length) < size;
}

static ArchiveDecision NoArchive(const char *reason, const char *detail = nullptr) {
    ArchiveDecision decision;
    decision.reason = reason;
    decision.detail = detail;
    return decision;
}

static ArchiveDecision MoreFacts(ArchiveAction intended = kActionNone) {
    ArchiveDecision decision;
    decision.needsMoreFacts = true;
    decision.action = intended;
    return decision;
}

static void AddVmOption(ArchiveDecision *decision, const char *option) {
    if (decision->vmOptionCount < kMostArchiveOptions) decision->vmOptions[decision->vmOptionCount++] = option;
}

// The options that ask the VM for the chosen action.
static void AddActionOptions(const ArchiveFacts &facts, ArchiveDecision *decision) {
    switch (decision->action) {
        case kActionMap:
            AddVmOption(decision, JoinedText(facts.mode == kArchiveAotCache ? "-XX:AOTCache=" : "-XX:SharedArchiveFile=",
                                             facts.checkedPath));
            return;
        case kActionWriteAtExit:
            AddVmOption(decision, JoinedText("-XX:ArchiveClassesAtExit=", facts.writtenPath));
            return;
        case kActionRecord:
            AddVmOption(decision, "-XX:AOTMode=record");
            AddVmOption(decision, JoinedText("-XX:AOTConfiguration=", facts.configPath));
            return;
        case kActionNone:
            return;
    }
}

// The VM options of the chosen action.
static ArchiveDecision Ask(const ArchiveFacts &facts, ArchiveAction action) {
    if (action == kActionMap && facts.checkedPath == nullptr)
        return NoArchive("no /proc/self/fd to hand the checked archive to the VM");
    ArchiveDecision decision;
    decision.action = action;
    AddActionOptions(facts, &decision);
    // Without these the VMs print hundreds of warnings about classes they leave out, on standard output or
    // wherever the run's own -Xlog sends warnings. The "aot" tag is where VM 25 moved some of them; VM 17
    // refuses that tag.
    if (facts.logger == nullptr) {
        AddVmOption(&decision, "-Xlog:cds*=off");
        AddVmOption(&decision, "-Xlog:cds*=off:stderr");
        if (facts.feature >= 25) {
            AddVmOption(&decision, "-Xlog:aot*=off");
            AddVmOption(&decision, "-Xlog:aot*=off:stderr");
        }
    }
    // The run that holds the lock counts the classes it loads, and where from, to judge the archive at exit.
    if (facts.holder && facts.logPath != nullptr) {
        AddVmOption(&decision, JoinedText("-Xlog:class+load=info:file=", facts.logPath, ":none:filecount=0"));
        decision.measures = true;
    }
    return decision;
}

// The first reason why a run holding the lock may not create an archive.
static Refusal CreationRefusal(const ArchiveFacts &facts) {
    if (facts.cannotCreate.reason != nullptr) return facts.cannotCreate;
    if (facts.backingOff.reason != nullptr) return facts.backingOff;
    if (facts.logger != nullptr)
        return Refusal{"the run's own log would show the messages of the archive's making", facts.logger};
    return facts.cannotPrepare;
}

static ArchiveDecision DecideRun(const ArchiveFacts &facts) {
    if (!facts.runsTool) return NoArchive("the run starts no tool");
    if (facts.setId) return NoArchive("the launcher runs set-user-ID or set-group-ID");
    if (!facts.streamsOpen)
        return NoArchive("a standard stream is closed, and the VM would open the archive's files in its place");
    if (facts.culprit != nullptr)
        return NoArchive(facts.culpritKind == kOptionSharing ? "the run has a class-data sharing option of its own"
                                                             : "the run has an option under which the VM keeps no archive",
                         facts.culprit);
    return MoreFacts();
}

static ArchiveDecision DecideVm(const ArchiveFacts &facts) {
    if (facts.vmProblem != nullptr) return NoArchive(facts.vmProblem, facts.vmDetail);
    if (facts.mode == kArchiveUnsupported)
        return NoArchive("the VM's release keeps no class-data archive", facts.vmRelease);
    if (facts.mode == kArchiveWriteAtExit && !facts.baseArchive)
        return NoArchive("the VM has no base archive", facts.baseArchivePath);
    if (facts.classPathProblem != nullptr) return NoArchive(facts.classPathProblem, facts.classPathDetail);
    return MoreFacts();
}

ArchiveDecision DecideArchive(const ArchiveFacts &facts) {
    ArchiveDecision decision = DecideRun(facts);
    if (!decision.needsMoreFacts || facts.gathered == kGatheredRun) return decision;
    decision = DecideVm(facts);
    if (!decision.needsMoreFacts || facts.gathered == kGatheredVm) return decision;

    if (facts.storeProblem != nullptr) return NoArchive(facts.storeProblem, facts.storeDetail);
    if (facts.lockProblem != nullptr) return NoArchive(facts.lockProblem, facts.lockDetail);
    Refusal why;
    ArchiveState state{facts.mode, facts.holder, facts.valid, facts.stale, CreationRefusal(facts)};
    ArchiveAction action = ChooseArchiveAction(state, &why);
    if (action == kActionNone) return NoArchive(why.reason, why.detail != nullptr ? why.detail : facts.invalidReason);
    // The run that holds the lock makes its memory files first: the log of the classes it loads, and what the
    // VM writes when it creates.
    if (facts.gathered == kGatheredStore && facts.holder) return MoreFacts(action);
    return Ask(facts, action);
}

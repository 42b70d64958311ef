// The decision about a tool's class-data archive, over plain facts: what a VM release supports, what the run's
// VM options allow and shape, what the archive is called, whether the run maps one, creates one or has none, what
// to ask of the VM, and how a mapped archive served the run. The facts are gathered by class_data_facts.cc, the
// files (cache directory, lock, stamp) are class_data_files.cc's, the work at exit is class_data_exit.cc's.
#pragma once

#include <stddef.h>
#include <stdint.h>

// How a VM release keeps an archive of the classes a run loaded.
enum ArchiveMode {
    kArchiveUnsupported,  // before 13, or the release is unknown: no archive
    kArchiveWriteAtExit,  // 13 to 24: "-XX:ArchiveClassesAtExit" writes a dynamic archive at the run's exit,
                          // "-XX:SharedArchiveFile" maps it
    kArchiveAotCache,     // 25 and later: the ahead-of-time cache. A run records with "-XX:AOTMode=record", a VM
                          // created with "-XX:AOTMode=create" writes the cache, "-XX:AOTCache" maps it
};

// The mode of a VM whose feature release (17 for "17.0.15") is `feature`; 0 means unknown.
ArchiveMode ArchiveModeOfRelease(int feature);

// The file name extension that tells an archive's kind: ".jsa" for a dynamic archive, ".aot" for a cache.
const char *ArchiveExtension(ArchiveMode mode);

// What one VM option of the run means for an archive.
enum ArchiveOptionKind {
    kOptionNeutral,
    kOptionSharing,      // the user's own class-data sharing option: the launcher adds none of its own
    kOptionExcludes,     // an option under which a VM refuses to write an archive or fails to start with one
    kOptionLogsSharing,  // a -Xlog option that would show the archive's messages: the run makes no archive, and
                         // the launcher does not silence them
    kOptionShapes,       // shapes what an archive holds (heap size, collector, compressed pointers, modules): an
                         // archive is made for each set of such options, as it maps under no other
};
ArchiveOptionKind ClassifyVmOption(const char *option);

// The address space a run that makes an archive needs beyond its heap, to record (VM 25) or to write at exit
// (VM 17), each with 1 GiB to spare (bench/RESULTS.md). With less the VM cannot reserve what it records into: it
// ends the run with status 1 and prints nothing, or writes no archive.
constexpr unsigned long long kGiB = 1ULL << 30;
constexpr unsigned long long kBeyondHeapToRecord = 8 * kGiB;
constexpr unsigned long long kBeyondHeapToWrite = 4 * kGiB;

// Whether an address-space limit of `limit` bytes leaves a run that makes an archive in `mode` enough room.
// The heap takes `maxHeap` bytes; when 0, the VM's default: a quarter of the `physical` memory, but at most half
// the limit (so both VMs choose under a limit), or all of it when `heapByMemory`.
bool AddressSpaceSuffices(ArchiveMode mode, unsigned long long limit, unsigned long long maxHeap, bool heapByMemory,
                          unsigned long long physical);

// Whether `option` may turn compressed object pointers off, so that VM 17 uses its second base archive
// (classes_nocoops.jsa) and cannot even start to write a dynamic archive without it.
bool MayTurnCompressedOopsOff(const char *option);

// What the launcher asks of the VM.
enum ArchiveAction {
    kActionNone,
    kActionMap,          // map the checked archive, write nothing
    kActionWriteAtExit,  // "-XX:ArchiveClassesAtExit": the VM writes a new archive into memory at exit
    kActionRecord,       // "-XX:AOTMode=record": the VM records into memory at exit; the cache is then created in
                         // the background
};

// Why a run that holds the lock may not create an archive, with its detail; null when it may.
struct Refusal {
    const char *reason = nullptr;
    const char *detail = nullptr;
};

struct ArchiveState {
    ArchiveMode mode;
    bool holder;      // this run holds the archive's lock: only such a run may create or replace the archive
    bool valid;       // the archive exists, matches its stamp and was made from the VM and class path of this run
    bool stale;       // valid, but a run found it too small for the tool's work: replace it when allowed
    Refusal refusal;  // why this run may not create one
};

// The action for `state`; for kActionNone, *why says why.
ArchiveAction ChooseArchiveAction(const ArchiveState &state, Refusal *why);

// How far the store has gathered the facts. Each step costs more than the one before; the step to the store
// makes directories and a lock file, and the last one the files of a creation: the store takes a step only
// when the facts so far leave an archive possible.
enum ArchiveFactsGathered {
    kGatheredRun,       // the run's own facts: what it starts, its identity, its standard streams, its VM options
    kGatheredVm,        // the VM's installation and the class path, read without writing anything
    kGatheredStore,     // the cache directory, the lock, the archive found there, the last attempt to create one
    kGatheredPrepared,  // the run's memory files and, for a creation, the files it will write, made
};

// What the launcher knows about one run, as far as `gathered` says. A problem text is the reason given under
// the trace, its detail (a path, an option) or null after it.
struct ArchiveFacts {
    ArchiveFactsGathered gathered = kGatheredRun;

    // The run.
    bool runsTool = true;            // false when the run only prints (the version, the usage, the modules)
                                     // or only loads the main class
    bool setId = false;              // the launcher runs set-user-ID or set-group-ID
    bool streamsOpen = true;         // descriptors 0 to 2 are open: else the VM would open its files there
    const char *culprit = nullptr;   // the first VM option that rules an archive out
    ArchiveOptionKind culpritKind = kOptionNeutral;
    const char *logger = nullptr;    // the first of the run's own -Xlog options that would show the archive's
                                     // messages
    unsigned long long maxHeap = 0;  // the heap size of the last -Xmx or -XX:MaxHeapSize, 0 when none
    bool heapByMemory = false;       // a -XX:MaxRAM... option sets the default heap by another memory size
    bool compressedOopsMayBeOff = false;
    const char *classPath = "";      // the class path the VM receives
    const char **shaping = nullptr;  // the options that shape an archive, in order
    int shapingCount = 0;
    int shapingSize = 0;

    // The VM's installation and the class path.
    const char *vmProblem = nullptr;  // the VM library's real path or its release cannot be found
    const char *vmDetail = nullptr;
    ArchiveMode mode = kArchiveUnsupported;
    int feature = 0;                  // the VM's feature release
    const char *vmRelease = "";
    bool baseArchive = false;         // the VM has the base archive the run needs, without which it writes no
                                      // dynamic one
    const char *baseArchivePath = "";
    const char *classPathProblem = nullptr;
    const char *classPathDetail = nullptr;

    // The store.
    const char *storeProblem = nullptr;  // the cache directory cannot be trusted or made, or a name is too long
    const char *storeDetail = nullptr;
    const char *lockProblem = nullptr;   // the lock file cannot be created or opened
    const char *lockDetail = nullptr;
    bool holder = false;
    bool valid = false;
    bool stale = false;
    const char *invalidReason = nullptr;  // why the archive found there cannot be mapped
    Refusal cannotCreate;                 // what rules a creation out before anything is written
    Refusal backingOff;                   // the last attempts gave no useful archive
    const char *archivePath = "";
    const char *checkedPath = nullptr;    // "/proc/self/fd/N" of the checked archive, when it could be made

    // The prepared files, "/proc/self/fd/N" of each or null.
    Refusal cannotPrepare;                // the files of a creation could not be made
    const char *writtenPath = nullptr;    // the memory file a VM that writes at exit writes the archive into
    const char *configPath = nullptr;     // the memory file a recording VM writes its configuration into
    const char *logPath = nullptr;        // the memory file the VM logs the classes it loads into
};

// The most options a decision adds: a recording's two, the four that silence the archive's logs and the
// class-load log.
constexpr int kMostArchiveOptions = 7;

struct ArchiveDecision {
    bool needsMoreFacts = false;  // the facts gathered so far leave an archive possible: gather the next step
    ArchiveAction action = kActionNone;
    const char *reason = nullptr;  // kActionNone: why the run has no archive
    const char *detail = nullptr;
    const char *vmOptions[kMostArchiveOptions] = {};  // the options to add, in order; new texts for the paths
    int vmOptionCount = 0;
    bool measures = false;           // the VM logs the classes it loads, so that the run can judge the archive
};

// Takes one VM option of the run into the facts of its options: the first that rules an archive out, those that
// shape it, and its logging. The run's options are the words of JAVA_TOOL_OPTIONS, the launcher's option
// list and the words of _JAVA_OPTIONS, in the order the VM reads them.
void ScanVmOption(const char *option, ArchiveFacts *facts);

// The decision over the facts, each check in its order: the run, the VM, the class path, the store, the
// action, then its VM options.
ArchiveDecision DecideArchive(const ArchiveFacts &facts);

// How a mapped archive served a run that ended with `status`, having loaded `loaded` classes, `shared` of them
// from the archive, when the run that made the archive loaded `madeWith`.
enum ArchiveVerdict {
    kVerdictUnknown,  // the run did not end normally or logged nothing: it tells nothing
    kVerdictUseful,
    kVerdictUseless,  // not one class came from it: the VM refused it
    kVerdictSmall,    // the run loaded more than twice the classes of the run that made it: made by a short run
};
ArchiveVerdict JudgeMappedArchive(int status, long loaded, long shared, long madeWith);

// What became of the last attempt to create an archive.
enum AttemptOutcome {
    kOutcomeNone,
    kOutcomeStarted,     // a run began to create one: if nothing followed, the run did not end
    kOutcomeBackground,  // the cache was handed to the background creation: if nothing followed, it did not end
    kOutcomeCreated,
    kOutcomeFailed,      // with the status of the run or creation
    kOutcomeUseless,
    kOutcomeSmall,       // the archive stays mapped until a run may replace it
    kOutcomeUseful,
};

// The last attempts to create an archive, kept in the lock file.
struct AttemptRecord {
    int attempts = 0;       // attempts since an archive last proved useful
    long long last = 0;     // when the last one began, in seconds since the epoch
    uint64_t madeFrom = 0;  // what the last one was made from
    AttemptOutcome outcome = kOutcomeNone;
    int status = 0;
    long mapped = 0;        // the runs that mapped the archive holding the lock since it was made
};

// Whether the next run that maps the archive holding the lock judges it. The log of every class the VM loads
// costs a run (bench/RESULTS.md), so the first two runs that map a new archive judge it (one the VM refuses goes
// at once), and after them every sixteenth (an archive made by a short run is found too small within sixteen
// runs of the tool's real work).
bool JudgeDue(const AttemptRecord &record);

// Whether a run at `now`, with the VM and class path `madeFrom`, waits before another attempt: after two that
// gave no useful archive, a day passes first unless the VM or the class path changed. A last attempt dated
// ahead of `now` counts as expired.
bool BackingOff(const AttemptRecord &record, uint64_t madeFrom, long long now);

// The record when an attempt begins at `now`: another one in a row unless the VM or class path changed.
AttemptRecord BeginAttempt(const AttemptRecord &last, uint64_t madeFrom, long long now);

// Takes a run's verdict on the archive it mapped into the record; false when the record stays as it was. Only
// a useful archive ends the count of attempts, and a small one stays marked until it is replaced: a short run
// that finds it useful does not clear the mark.
bool TakeVerdict(ArchiveVerdict verdict, AttemptRecord *record);

// 64-bit FNV-1a over `length` bytes, continuing from `hash` (kHashStart for a new hash).
constexpr uint64_t kHashStart = 14695981039346656037ULL;
uint64_t HashMore(uint64_t hash, const void *bytes, size_t length);

// A hash of what makes two runs of one launcher need different archives besides the releases: the VM
// library's real path, the class path the VM receives and the options that shape an archive.
uint32_t ArchiveKeyHash(const char *vmLibrary, const char *classPath, const char *const *shaping, int shapingCount);

// The archive's file name: "<launcher>-<VM release>-<hash>-<launcher release><extension>", each text part limited
// to 64 characters of [A-Za-z0-9._+-] (others become '_'). False when it does not fit in `size` bytes.
bool ArchiveFileName(const char *launcherName, const char *vmRelease, uint32_t hash, const char *launcherRelease,
                     const char *extension, char *buffer, size_t size);

// The decision about a tool's class-data archive, over plain facts: what a VM release supports, what the run's
// VM options allow, what the archive is called, whether the run has one and what to ask of the VM. The files
// (cache directory, lock, stamp, the work at exit) are the store's (class_data_store.cc), which gathers the facts.
#pragma once

#include <stddef.h>
#include <stdint.h>

// How a VM release keeps an archive of the classes a run loaded.
enum ArchiveMode {
    kArchiveUnsupported,  // before 13, or the release is unknown: no dynamic archives
    kArchiveWriteAtExit,  // 13 to 18: "-XX:ArchiveClassesAtExit" writes one, "-XX:SharedArchiveFile" maps it
    kArchiveAutomatic,    // 19 and later: "-XX:+AutoCreateSharedArchive" maps it, or creates it when missing
};

// The mode of a VM whose feature release (17 for "17.0.15") is `feature`; 0 means unknown.
ArchiveMode ArchiveModeOfRelease(int feature);

// What one VM option of the run means for an archive.
enum ArchiveOptionKind {
    kOptionNeutral,
    kOptionSharing,      // the user's own class-data sharing option: the launcher adds none of its own
    kOptionExcludes,     // an option under which a VM refuses to write an archive or fails to start with one
    kOptionLogsSharing,  // a -Xlog option that shows sharing messages: the launcher does not silence them
};
ArchiveOptionKind ClassifyVmOption(const char *option);

// What the launcher asks of the VM.
enum ArchiveAction {
    kActionNone,
    kActionMap,          // "-XX:SharedArchiveFile": map the checked archive, write nothing
    kActionAutoCreate,   // "-XX:+AutoCreateSharedArchive": map the archive, or create it at exit
    kActionWriteAtExit,  // "-XX:ArchiveClassesAtExit": write a new archive at exit
};

struct ArchiveState {
    ArchiveMode mode;
    bool holder;  // this run holds the archive's lock: only such a run may create or replace the archive
    bool valid;   // the archive exists, matches its stamp and is newer than the tool's class path and the VM
    bool room;    // the file system has room for a new archive
};

// The action for `state`; for kActionNone, *reason says why.
ArchiveAction ChooseArchiveAction(const ArchiveState &state, const char **reason);

// How far the store has gathered the facts. Each step costs more than the one before, and the step to the
// store makes directories and a lock file: the store takes a step only when the facts so far leave an archive
// possible.
enum ArchiveFactsGathered {
    kGatheredRun,    // the run's own facts: what it starts, its identity, its VM options
    kGatheredVm,     // the VM's installation and the class path, read without writing anything
    kGatheredStore,  // the cache directory, the lock and the archive found there
};

// What the launcher knows about one run, as far as `gathered` says. A problem text is the reason given under
// the trace, its detail (a path, an option) or null after it.
struct ArchiveFacts {
    ArchiveFactsGathered gathered = kGatheredRun;

    // The run.
    bool runsTool = true;            // false when the run only prints the version or the usage
    bool setId = false;              // the launcher runs set-user-ID or set-group-ID
    const char *culprit = nullptr;   // the first VM option that rules an archive out
    ArchiveOptionKind culpritKind = kOptionNeutral;
    bool userLogsSharing = false;    // the run's own -Xlog shows sharing messages

    // The VM's installation and the class path.
    const char *vmProblem = nullptr;  // the VM library's real path or its release cannot be found
    const char *vmDetail = nullptr;
    ArchiveMode mode = kArchiveUnsupported;
    int feature = 0;                  // the VM's feature release
    const char *vmRelease = "";
    bool baseArchive = false;         // the VM has its base archive, without which it writes no dynamic one
    const char *baseArchivePath = "";
    const char *classPathProblem = nullptr;
    const char *classPathDetail = nullptr;

    // The store.
    const char *storeProblem = nullptr;  // the cache directory cannot be trusted or made, or a name is too long
    const char *storeDetail = nullptr;
    bool holder = false;
    bool valid = false;
    bool room = false;
    const char *invalidReason = nullptr;  // why the archive found there cannot be mapped
    const char *archivePath = "";
    const char *writtenPath = "";         // where a VM that writes at exit puts the new archive
    const char *checkedPath = nullptr;    // "/proc/self/fd/N" of the checked archive, when it could be made
};

struct ArchiveDecision {
    bool needsMoreFacts = false;  // the facts gathered so far leave an archive possible: gather the next step
    ArchiveAction action = kActionNone;
    const char *reason = nullptr;  // kActionNone: why the run has no archive
    const char *detail = nullptr;
    const char *vmOptions[4] = {};  // the options to add, in order; new texts for the paths
    int vmOptionCount = 0;
    bool maps = false;              // the VM maps an existing archive (else it creates one at exit)
};

// The decision over the facts, each check in its order: the run, the VM, the class path, the store, then the
// action and its VM options.
ArchiveDecision DecideArchive(const ArchiveFacts &facts);

// A hash of what makes two runs of one launcher need different archives besides the releases: the VM
// library's real path and the class path the VM receives.
uint32_t ArchiveKeyHash(const char *vmLibrary, const char *classPath);

// The archive's file name: "<launcher>-<VM release>-<hash>-<launcher release>.jsa", each text part limited to
// 64 characters of [A-Za-z0-9._+-] (others become '_'). False when it does not fit in `size` bytes.
bool ArchiveFileName(const char *launcherName, const char *vmRelease, uint32_t hash, const char *launcherRelease,
                     char *buffer, size_t size);

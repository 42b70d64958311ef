// The choices about a tool's class-data archive that depend only on plain inputs: what a VM release supports,
// what the run's VM options allow, what the archive is called, and what to ask of the VM. The file work
// (cache directory, lock, stamp) lives in class_data_archive.cc.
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

// Reads a VM installation's release file (lines KEY="value"): the release text that names the archive
// ("JAVA_RUNTIME_VERSION", else "JAVA_VERSION") into `name`, and the feature release number of
// "JAVA_VERSION" ("1.8.0_x" counts as 8). Returns false when "JAVA_VERSION" is missing or has no number, or the
// name does not fit.
bool ParseVmRelease(const char *text, size_t length, char *name, size_t nameSize, int *feature);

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

// A hash of what makes two runs of one launcher need different archives besides the releases: the VM
// library's real path and the class path the VM receives.
uint32_t ArchiveKeyHash(const char *vmLibrary, const char *classPath);

// The archive's file name: "<launcher>-<VM release>-<hash>-<launcher release>.jsa", each text part limited to
// 64 characters of [A-Za-z0-9._+-] (others become '_'). False when it does not fit in `size` bytes.
bool ArchiveFileName(const char *launcherName, const char *vmRelease, uint32_t hash, const char *launcherRelease,
                     char *buffer, size_t size);

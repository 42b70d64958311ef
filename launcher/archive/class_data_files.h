// The files of one class-data archive in the user's cache directory, as both the run that uses the archive and
// the background process that creates a cache work on them: their names, what the archive was made from, the
// stamp by which the launcher vouches for an archive, the lock with the record of the last attempts, the
// memory files a VM writes into, and the last step of a creation.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include "class_data_decision.h"
#include "file_read.h"

struct ArchivePaths {
    char archive[kPathSize];
    char stamp[kPathSize];
    char stampTemporary[kPathSize];  // the stamp is written there and renamed into place
    char temporary[kPathSize];       // the archive is written there and renamed into place
    char lock[kPathSize];            // locked (flock) by the one run that may write; holds the attempt record
};

// The paths of the archive `archive` and of its companions. False when one does not fit.
bool NameArchivePaths(const char *archive, ArchivePaths *paths);

// What an archive is made from: the identity (device, inode, size, modification and change times) of the VM
// library, its base archives and module image, and each entry of the class path, hashed. An archive made from
// anything else maps no class (the VMs compare a JAR's size and time) or, if the VM missed it, the wrong ones.
uint64_t ArchiveMadeFrom(const char *vmLibrary, const char *classPath);

// Writes the stamp of the archive open as `archiveFd` into `stampFd` (rewritten from its start).
bool WriteStamp(int archiveFd, uint64_t madeFrom, long classes, int stampFd);

// Checks the archive open as `archiveFd` against the stamp at `stampPath` and against `madeFrom`. Returns null
// when it can be mapped, with the number of classes the run that made it loaded in *classes; else why not.
const char *CheckStamp(int archiveFd, const char *stampPath, uint64_t madeFrom, long *classes);

// The archive's lock file at `path`, opened (created with its empty record when missing); -1 with why not.
int OpenLockFile(const char *path, const char **problem, const char **detail);

// Reads and writes the attempt record kept in the lock file. An unreadable record reads as none.
AttemptRecord ReadAttempt(int lockFd);
void WriteAttempt(int lockFd, const AttemptRecord &record);

// The outcome as the trace tells it: "did not finish", "failed with status 1", ...
void DescribeOutcome(const AttemptRecord &record, char *buffer, size_t size);

// A file in memory for a VM to write into (closed on exec), never on descriptors 0 to 2; -1 on failure.
int MemoryFile(const char *name);

// "/proc/self/fd/N" of `fd`, in a new text.
const char *DescriptorPath(int fd);

// Creates `path` anew for writing, mode 0600; -1 with errno on failure.
int CreateFresh(const char *path);

// Copies everything in `from` into `to` from its start; false with errno on failure.
bool CopyInto(int from, int to);

// The classes a VM's class-loading log in `logFd` names, and how many came from its archive: for a dynamic
// archive (`topLayer`) those of its top layer, else those of the cache.
void CountLoadedClasses(int logFd, bool topLayer, long *loaded, long *shared);

// The last step of a creation, once the complete archive is in `temporaryFd`: it moves into place and gets its
// stamp, written through `stampTemporaryFd`. Returns null, or why not.
const char *FinishArchive(const ArchivePaths &paths, int temporaryFd, int stampTemporaryFd, uint64_t madeFrom,
                          long classes);

// Removes the archive and its stamp (traced with `why`); false when something is still in the archive's place.
bool RemoveArchive(const ArchivePaths &paths, const char *why);

// The time `seconds` as the trace shows it, in UTC; and the time now.
const char *TimeText(long long seconds);
long long Now(void);

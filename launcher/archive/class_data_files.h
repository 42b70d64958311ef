// The files of one class-data archive in the user's cache directory, as both the run that uses the archive and
// the background process that creates a cache work on them: their names, what the archive was made from, the
// stamp by which the launcher vouches for an archive, the lock with the record of the last attempts, the
// memory files a VM writes into, and the last step of a creation.
// Every file is opened, made, renamed and removed relative to the cache directory as it was opened and checked
// once (`directory`): a directory moved during the run takes the files with it.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

#include "class_data_decision.h"
#include "file_read.h"

struct ArchivePaths {
    int directory = -1;              // the pinned cache directory; the paths below are for the trace
    char archive[kPathSize];
    char stamp[kPathSize];
    char stampTemporary[kPathSize];  // the stamp is written there and renamed into place
    char temporary[kPathSize];       // the archive is written there and renamed into place
    char lock[kPathSize];            // locked (flock) by the one run that may write; holds the attempt record
};

// The paths of the archive `archive` and of its companions. False when one does not fit.
bool NameArchivePaths(const char *archive, ArchivePaths *paths);

// The last component of `path`: the name of one of the archive's files in the pinned directory.
const char *FileName(const char *path);

// What an archive is made from: the identity (device, inode, size, modification and change times) of the VM
// library, its base archives and module image, and each entry of the class path, hashed. An archive made from
// anything else maps no class (the VMs compare a JAR's size and time) or, if the VM missed it, the wrong ones.
uint64_t ArchiveMadeFrom(const char *vmLibrary, const char *classPath);

// Where an archive comes from, kept in its stamp after the line a check compares: the launcher that made it,
// the VM library's real path and the class path, so that a later run can tell an archive nothing can map again.
struct ArchiveOrigin {
    const char *launcher = "";
    const char *vmLibrary = "";
    const char *classPath = "";
};

// The most a stamp's first line takes, and a whole stamp with its origin: the first line, and the launcher's name,
// the VM library's path and the class path.
constexpr int kStampSize = 256;
constexpr size_t kStampWithOriginSize = kStampSize + 3 * kPathSize;

// Writes the stamp of the archive open as `archiveFd` into `stampFd` (rewritten from its start).
bool WriteStamp(int archiveFd, uint64_t madeFrom, long classes, const ArchiveOrigin &origin, int stampFd);

// Checks the archive open as `archiveFd` against its stamp and against `madeFrom`. Returns null when it can be
// mapped, with the number of classes the run that made it loaded in *classes; else why not.
const char *CheckStamp(int archiveFd, const ArchivePaths &paths, uint64_t madeFrom, long *classes);

// The origin kept in the stamp of the archive at `paths`, and what the archive was made from: the stamp is read
// into `buffer` of `size` bytes (kStampWithOriginSize), where the origin's texts point. False when there is no
// stamp of this user, or it keeps no origin.
bool ReadStampOrigin(const ArchivePaths &paths, char *buffer, size_t size, uint64_t *madeFrom,
                     ArchiveOrigin *origin);

// The archive's lock file, opened (created with its empty record when missing); -1 with why not.
int OpenLockFile(const ArchivePaths &paths, const char **problem, const char **detail);

// Whether the lock file open as `lockFd` is still the one at its path: a run that removed the archive removed
// its lock file too, and a lock taken on the removed file keeps no other run out.
bool LockStillInPlace(const ArchivePaths &paths, int lockFd);

// Reads and writes the attempt record kept in the lock file. An unreadable record reads as none.
AttemptRecord ReadAttempt(int lockFd);
void WriteAttempt(int lockFd, const AttemptRecord &record);

// The outcome as the trace tells it: "did not finish", "failed with status 1", ...
void DescribeOutcome(const AttemptRecord &record, char *buffer, size_t size);

// A file in memory for a VM to write into (closed on exec), never on descriptors 0 to 2; -1 on failure.
int MemoryFile(const char *name);

// "/proc/self/fd/N" of `fd`, in a new text.
const char *DescriptorPath(int fd);

// A new file for writing, mode 0600, in the pinned directory, for one of the archive's files at `path`: a file
// without a name where the file system has them, so that nothing is left when the process ends before the
// file is complete; else created anew at `path`. -1 with errno on failure.
int CreateFresh(int directory, const char *path);

// Removes what a creation may have left under the temporary names.
void RemoveTemporaries(const ArchivePaths &paths);

// Copies everything in `from` into `to` from its start; false with errno on failure.
bool CopyInto(int from, int to);

// The last step of a creation, once the complete archive is in `temporaryFd`: it moves into place and gets its
// stamp, written through `stampTemporaryFd`. Returns null, or why not.
const char *FinishArchive(const ArchivePaths &paths, int temporaryFd, int stampTemporaryFd, uint64_t madeFrom,
                          long classes, const ArchiveOrigin &origin);

// Removes the archive and its stamp (traced with `why`); false when something is still in the archive's place.
bool RemoveArchive(const ArchivePaths &paths, const char *why);

// The time `seconds` as the trace shows it, in UTC; and the time now.
const char *TimeText(long long seconds);
long long Now(void);

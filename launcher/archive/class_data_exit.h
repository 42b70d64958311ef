// The work at exit, once the VM has done its own: of a run that holds an archive's lock (judging the archive it
// mapped, or finishing the creation it began), and of the background creation of a cache. A creation ends on one
// path in both: what the VM wrote is checked, finished into place with its stamp, the outcome recorded in the
// lock file, and what a failure left is removed.
#pragma once

#include <stdint.h>

#include "class_data_facts.h"

// The exit handler of a run that holds the lock (on_exit, with its RunFiles). It ends with the cache bounded.
void FinishRun(int status, void *run);

// What the end of a creation works on.
struct CreationEnd {
    const ArchivePaths *paths;
    int lockFd;
    int temporaryFd;         // the archive's file before it moves into place
    int stampTemporaryFd;
    uint64_t madeFrom;       // what the archive is made from, as the run that began the creation found it
    const char *vmLibrary;
    const char *classPath;
    long classes;            // the classes the run that wrote or recorded it loaded
    const char *launcher;    // the launcher's name, kept in the stamp
};

// Ends a creation whose archive the VM wrote into `writtenFd`: a memory file at a run's exit, which is copied,
// or the temporary file itself in the background. Checks that the VM ended with `status` 0, wrote something and
// that nothing it is made from changed meanwhile, moves it into place with its stamp, and records the outcome in
// `record` and the lock file. Returns null, or why no archive was created.
const char *FinishCreatedArchive(const CreationEnd &end, int writtenFd, int status, AttemptRecord *record);

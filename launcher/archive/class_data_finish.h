// The end of a creation, one path for the run that wrote or recorded an archive and for the background creation
// of a cache: what the VM wrote is checked, finished into place with its stamp, the outcome recorded in the lock
// file, and what a failure left is removed.
#pragma once

#include <stdint.h>

#include "class_data_decision.h"
#include "class_data_files.h"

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
    const char *ruledOut = nullptr;  // why the run that wrote or recorded it cannot vouch for it, or null
};

// Why what the VM wrote into `writtenFd` cannot become the archive: the VM did not end with `status` 0, the run
// cannot vouch for it (`end.ruledOut`), the VM wrote nothing, or what the archive is made from changed
// meanwhile; null when it can.
const char *WhyNotFinished(const CreationEnd &end, int status, int writtenFd);

// Records how a creation ended in `record` and the lock file: `success` when there is no `why`; else it failed
// with `status`, and its temporary files go.
void RecordCreationEnd(const CreationEnd &end, const char *why, int status, AttemptOutcome success,
                       AttemptRecord *record);

// Ends a creation whose archive the VM wrote into `writtenFd`: a memory file at a run's exit, which is copied,
// or the temporary file itself in the background. Checks that the VM ended with `status` 0, wrote something and
// that nothing it is made from changed meanwhile, moves it into place with its stamp, and records the outcome in
// `record` and the lock file. Returns null, or why no archive was created.
const char *FinishCreatedArchive(const CreationEnd &end, int writtenFd, int status, AttemptRecord *record);

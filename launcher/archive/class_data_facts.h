// The facts of one run's class-data archive, gathered from the run and the file system step by step as the
// decision asks for them (class_data_decision.h): the run's own, the VM's installation and class path, the store
// in the user's cache directory, and the files a creation writes, made before the run.
#pragma once

#include <stdint.h>

#include "class_data_background.h"
#include "class_data_decision.h"
#include "class_data_files.h"
#include "launch_plan.h"

// What the run knows of its archive, and what its exit handler needs: handed to the handler by on_exit, so
// that no state outlives main's frames but this record.
struct ArchiveRun {
    ArchiveMode mode = kArchiveUnsupported;
    ArchiveAction action = kActionNone;
    ArchivePaths paths;
    int lockFd = -1;            // held until the process ends by the run that may write
    int archiveFd = -1;         // the checked archive, kept open: the VM maps it through /proc/self/fd
    int temporaryFd = -1;       // made before the run, written at exit
    int stampTemporaryFd = -1;
    int writtenFd = -1;         // the memory file a VM writing at exit writes the archive into
    int configFd = -1;          // the memory file a recording VM writes its configuration into
    int logFd = -1;             // the memory file the VM logs the classes it loads into
    uint64_t madeFrom = 0;
    long madeWith = 0;          // the classes of the run that made the mapped archive
    AttemptRecord attempt;
    char vmLibrary[kPathSize];  // the real path
    const char *classPath = "";
    const char *launcher = "launcher";  // the launcher's name, which begins the archive's and is in its stamp
    int kept = 0;               // how many archives the launcher keeps (its definition's bound)
    CreationOrder order;        // what a background creation is given
    bool endWatched = false;    // the installation's shutdown hook watches how a run that creates ends
    bool endedBySignal = false; // the hook found that a signal's handler began the shutdown
};

// The run's own facts: what it starts, its identity, its standard streams, and its VM options as the VM will read
// them (the plan's option list between the words of the two environment variables the VM reads itself).
void GatherRunFacts(const LaunchPlan &plan, ArchiveFacts *facts);

// The facts of the VM's installation and of the class path, read without writing anything.
void GatherVmFacts(const char *jvmpath, ArchiveFacts *facts, ArchiveRun *run);

// The facts of the store: the cache directory (made when missing, and pinned: opened once, every file relative
// to it), the archive's files, the lock, the archive found there and the record of the last attempts.
// `executable` names the archive after the launcher (its path or its name).
void GatherStoreFacts(const char *executable, const char *launcherVersion, ArchiveFacts *facts, ArchiveRun *run);

// The run's memory files, and for a creation the files it will write.
void PrepareFiles(ArchiveAction intended, ArchiveFacts *facts, ArchiveRun *run);

// The ahead-of-time cache is created after the run that recorded for it has ended, by the launcher's own
// executable started again in the background: in a session of its own, at the lowest priority, with its
// standard streams on /dev/null, holding the archive's lock and the cache directory the run opened. It creates
// a VM that writes the cache from the recording and ends the process; an exit handler then moves the cache into
// place and stamps it. The user never waits for it: nothing of the tool's streams reaches it.
#pragma once

#include <stdint.h>

// What the background creation is given.
struct CreationOrder {
    const char *executable = nullptr;  // the launcher's own executable
    const char *archive = nullptr;     // the cache's path
    uint64_t madeFrom = 0;             // what the recording run was made from
    long classes = 0;                  // the classes the recording run loaded
    const char *vmLibrary = nullptr;   // the VM library's real path
    const char **options = nullptr;    // the class path and the options that shape the cache
    int optionCount = 0;
    int lockFd = -1, configFd = -1, temporaryFd = -1, stampTemporaryFd = -1;
    int directoryFd = -1;              // the pinned cache directory
};

// Starts the background creation. Returns null, or why it could not be started.
const char *StartBackgroundCreation(const CreationOrder &order);

// Whether this process is such a background creation: its arguments say so and it holds an archive's lock.
bool IsBackgroundCreation(int argc, char **argv);

// The background creation's whole run; returns its exit status when the VM did not end the process.
int CreateInBackground(int argc, char **argv);

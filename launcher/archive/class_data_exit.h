// The work at exit of a run that holds an archive's lock, once the VM has done its own: judging the archive it
// mapped, or finishing the creation it began (class_data_finish.h) or handing a recording to the background
// creation of a cache (class_data_background.h); then the cache is bounded.
#pragma once

#include "class_data_facts.h"

// The exit handler of a run that holds the lock (on_exit, with its ArchiveRun). It ends with the cache bounded.
void FinishRun(int status, void *run);

// The watch of how a run that creates ends (a ShutdownWatch's note, with its ArchiveRun): a run that a signal ended,
// or whose end nothing watched, leaves no archive.
void NoteShutdown(void *run, ShutdownNote note);

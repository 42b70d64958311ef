// The bound on the archives of the cache directory: what can never be mapped again goes, and each launcher keeps
// its most recently used archives up to its number.
#pragma once

#include "class_data_files.h"

// Keeps the cache bounded, at the end of a run that holds the lock of the archive at `paths`: removes every
// archive whose VM library or class path is gone or changed (it can never be mapped again), then the least
// recently used archives of the launcher `launcher` until `kept` are left, its own one included. An archive
// whose lock another run holds is left alone: the run never waits.
void BoundArchives(const ArchivePaths &paths, const char *launcher, int kept);

// The VM's log of the classes a run loads, which tells how an archive served the run.
#pragma once

// The classes a VM's class-loading log in `logFd` names, and how many came from its archive: for a dynamic
// archive (`topLayer`) those of its top layer, else those of the cache.
void CountLoadedClasses(int logFd, bool topLayer, long *loaded, long *shared);

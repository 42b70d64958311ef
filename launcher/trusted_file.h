// The trusted walk: a directory the launcher keeps files in is opened from the root one component at a time,
// each without following links and checked on its open descriptor, so that what is checked is what is used.
#pragma once

#include <stddef.h>

// Opens the directory `path` (absolute) one component at a time, each with O_NOFOLLOW and checked on its
// descriptor: every directory on the way must belong to this user or root, and nobody else may write it unless
// it is root's and sticky (as /tmp); a link on the way is followed only when it belongs to this user or root. The
// last component is made (mode 0700) when it is missing. Returns the directory's descriptor (O_PATH), or -1 with
// why not and the path at fault in `at`.
int OpenTrustedDirectory(const char *path, const char **why, char *at, size_t size);

// Opens the directory `name` in the directory `base`, made (mode 0700) when missing: a directory of this user,
// not a link, that nobody else may write. Returns its descriptor (O_RDONLY), or -1 with why not.
int OpenOwnDirectory(int base, const char *name, const char **why);

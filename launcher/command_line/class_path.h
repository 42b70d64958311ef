// Class-path wildcards: an entry whose last component is exactly "*" stands for the JAR files of its
// directory, so that an application shipped as a directory of JARs is started with "-cp lib/*".
#pragma once

#include <stddef.h>

#include "launch_plan.h"

// Whether the class-path entry of `length` bytes at `entry` is a wildcard: "*" alone (the current directory)
// or a directory followed by "/*". Any other '*' ("lib/*.jar", "a*b", "lib/x*") is an ordinary character.
bool IsClassPathWildcard(const char *entry, size_t length);

// Whether a directory entry named `name` is one a wildcard takes, as far as its name tells: it ends in ".jar"
// or ".JAR" and is not hidden (does not begin with '.').
bool IsWildcardJarName(const char *name);

// `path` (entries separated by ':') with each wildcard entry replaced by the JAR files of its directory: the
// regular files, or symbolic links to regular files, whose names IsWildcardJarName takes, in byte order of
// their names, each written as the entry without its '*' followed by the name, joined with ':'. Neither
// subdirectories nor hidden files count, nothing is searched below the directory, and a name holding ':' is
// left out (traced), since the VM would split it into two entries. A wildcard whose
// directory cannot be read or holds no JAR file is left out together with its separator; every other entry
// stays as written, empty ones included.
// Returns null when no entry is a wildcard (the path is then used as it is), else a new text from
// STROV_MemAlloc owned by the caller.
char *ExpandClassPathWildcards(const char *path);

// Appends the class-path option for `path` with its wildcard entries expanded. A path without a wildcard
// entry gives exactly the option SetClassPath gives.
void SetExpandedClassPath(LaunchPlan *plan, const char *path);

// Appends the class-path option for `path` with its wildcard entries left for ExpandDeferredClassPath.
void SetDeferredClassPath(LaunchPlan *plan, const char *path);

// Expands the wildcards of the deferred class-path option, when it is still the class path the VM receives.
void ExpandDeferredClassPath(LaunchPlan *plan);

// The files the launcher trusts: those that add options (lib/<name>.options), define a tool (lib/<tool>.tool)
// or hold the class-data archive's cache. Each is opened by one walk from the root, one component at a time,
// each without following links and checked on its open descriptor, so that what is checked is what is used.
//
// The rule, in this one place: the file and every directory on the way to it belong to root, to the user who runs
// the launcher, or to the installation's owner (a service account that owns the installation), and nobody but
// that owner may write them. A directory of root that others may write is accepted when it is sticky (as /tmp),
// since nobody may then move another's entries. A link on the way is followed only when it belongs to one of
// those owners. The cache, which is the user's own, trusts no installation's owner.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#include "file_read.h"

// Trusts no owner beyond root and the user.
constexpr uid_t kNoOwner = static_cast<uid_t>(-1);

enum TrustFault {
    kTrusted,
    kTrustOtherOwner,         // the file or a directory on the way belongs to another user
    kTrustOthersWrite,        // others than its owner may write the file or a directory on the way
    kTrustLinkOfOther,        // a link on the way belongs to another user
    kTrustCallFailed,         // a call failed (errno in `error`): no such file, not a directory, a loop of links,
                              // a path too long (ENAMETOOLONG), ...
    kTrustCannotCreate,       // the directory cannot be made
    kTrustInOthersDirectory,  // the directory would be made in a directory of another user
};

struct TrustedOpen {
    int fd = -1;
    TrustFault fault = kTrusted;
    int error = 0;             // errno of kTrustCallFailed
    bool atFile = false;       // the fault is the file's own, not a directory's or a link's on the way
    char at[kPathSize];        // the path at fault, the targets of links on the way in their place (set by the
                               // walk)
};

// The owner of the installation directory `home`, whom its files may have as well as root and the user; kNoOwner
// when it cannot be told.
uid_t InstallationOwner(const char *home);

// Opens the file `path` (absolute) for reading, with `flags` added to O_RDONLY (O_NONBLOCK), by the rule; `owner`
// is the installation's owner, or kNoOwner. True with result->fd open; false with the fault in `result`.
bool OpenTrustedFile(const char *path, uid_t owner, int flags, TrustedOpen *result);

// Reads the file at `path` by `rules`, opened by OpenTrustedFile: kFileUntrusted with the fault in `trust`, or
// kFileOpenFailed with the failed call's error, or what ReadBoundedDescriptor says.
FileReadStatus ReadTrustedFile(const char *path, uid_t owner, const FileReadRules &rules, FileText *file,
                               TrustedOpen *trust);

// Ends the run with status 1 and the message for the file at `path`, of the kind `what` ("a tool's definition"),
// that the rule refused.
[[noreturn]] void ReportUntrustedFile(const char *path, const char *what, const TrustedOpen &trust);

// Opens the directory `path` (absolute) by the rule, trusting no installation's owner. The last component is made
// (mode 0700) when it is missing, but never in a directory of another user. Returns the directory's descriptor
// (O_PATH), or -1 with why not and the path at fault in `at`.
int OpenTrustedDirectory(const char *path, const char **why, char *at, size_t size);

// Opens the directory `name` in the directory `base`, made (mode 0700) when missing: a directory of this user,
// not a link, that nobody else may write. Returns its descriptor (O_RDONLY), or -1 with why not.
int OpenOwnDirectory(int base, const char *name, const char **why);

// Reading a whole file of bounded size into memory: argument files, the options file, the VM's release file,
// the class-data archive's stamp and the version class. One reader, so that every file the launcher reads is
// read within its limit, also when it is a pipe or a file of /proc whose size stat does not tell. And its
// counterpart, writing a whole block into a file (the memory files the launcher hands on, an archive's copy).
#pragma once

#include <stddef.h>
#include <sys/types.h>

// Path buffers handed between stages hold this many bytes.
constexpr int kPathSize = 4096;

enum FileReadStatus {
    kFileRead,          // the whole file (or, with `truncate`, its first `limit` bytes) was read
    kFileOpenFailed,    // open failed: `error` says why
    kFileNotRegular,    // `regularOnly`, and it is a directory, FIFO, device, ...
    kFileUntrusted,     // read through trusted_file.h, and the rule of trust refuses it or a directory on the way
    kFileTooLarge,      // more than `limit` bytes
    kFileReadFailed,    // fstat or read failed: `error` says why
};

struct FileReadRules {
    size_t limit;               // the largest number of bytes taken
    bool regularOnly = false;   // only a regular file is read
    bool nonBlocking = false;   // open without blocking, so that a FIFO does not stop the launcher
    bool noFollow = false;      // a symbolic link in the last component is not followed
    bool truncate = false;      // a larger file gives its first `limit` bytes instead of kFileTooLarge
};

struct FileText {
    char *text = nullptr;  // the bytes, followed by a NUL; from STROV_MemAlloc, owned by the caller
    size_t length = 0;
    int error = 0;         // errno of a failed call
    bool regular = false;  // the file is a regular file, which can be read again
};

// Reads the file at `path` by the rules. The text is set only for kFileRead.
FileReadStatus ReadBoundedFile(const char *path, const FileReadRules &rules, FileText *file);

// Reads the open file `fd` from where it stands by the rules (`nonBlocking` and `noFollow` were the opener's).
FileReadStatus ReadBoundedDescriptor(int fd, const FileReadRules &rules, FileText *file);

// Reads the target of the link `path` (relative to the directory `directory`, or AT_FDCWD) into `buffer` of
// `size` bytes, followed by a NUL. Returns its length, or -1 with errno; a target that fills the buffer may have
// been cut, and gives -1 with ENAMETOOLONG.
ssize_t ReadLinkAt(int directory, const char *path, char *buffer, size_t size);

// Writes `size` bytes into the open file `fd` from its start, through interrupted and partial writes. False
// with errno when a write fails.
bool WriteWhole(int fd, const char *bytes, size_t size);

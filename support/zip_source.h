// Where an archive's bytes come from: an open file or a block of memory. The ZIP code reads only through
// source_read, so it runs the same over a file and over a buffer in a test or a fuzz target.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ZipSource {
    uint64_t size;
    // Copies `length` bytes at `offset`, a range inside the source, into `buffer`; false on failure.
    bool (*read)(const void *context, uint64_t offset, void *buffer, size_t length);
    const void *context;
};

// Reads `length` bytes at `offset`; false when the range is not inside the source or the read fails.
bool source_read(const ZipSource *source, uint64_t offset, void *buffer, size_t length);

// Makes `source` read the `size` bytes at `bytes`, which must stay valid while it is used.
void source_from_memory(ZipSource *source, const void *bytes, size_t size);

// Opens the file at `path` for `source`. Returns the descriptor to pass to source_close_file, or -1 when
// the file cannot be opened. Anything but a regular file gives an empty source, so no read can block.
int source_open_file(ZipSource *source, const char *path);
void source_close_file(int fd);

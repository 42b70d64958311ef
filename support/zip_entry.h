// Reading the data of one archive entry, stored or deflated, a piece at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zlib.h>

#include "zip_directory.h"
#include "zlib_binding.h"

struct EntryReader {
    const ZlibFunctions *zlib;
    const ZipSource *source;
    uint64_t next;           // the next compressed byte in the source
    uint64_t unread;         // compressed bytes not yet taken from the source
    uint64_t remaining;      // bytes the entry has still to produce
    uint32_t crc;
    uint32_t expected_crc;
    uint16_t method;
    bool inflating;          // `stream` is set up
    bool ended;              // the deflate stream has ended
    bool finished;           // every byte produced and the entry checked
    z_stream stream;
    unsigned char input[16 * 1024];
};

// Prepares `reader` for the data of `entry`: checks the method, the local header and that the data lies
// before the central directory. Release the reader with entry_close, whatever the result.
ZipStatus entry_open(EntryReader *reader, const ZipArchive *archive, const ZipEntry *entry);

// Stores up to `capacity` next bytes of the entry in `buffer` and their count in `*produced`. With the last
// byte the entry is checked: the deflate stream must end exactly there and the CRC-32 must match; then
// reader->finished is set. Every later call produces nothing.
ZipStatus entry_read(EntryReader *reader, void *buffer, size_t capacity, size_t *produced);

void entry_close(EntryReader *reader);

// Finding an archive's central directory and the entries listed in it.
#pragma once

#include <stdint.h>

#include "zip_source.h"

enum ZipStatus {
    ZIP_OK,
    ZIP_NOT_FOUND,    // no such entry
    ZIP_DAMAGED,      // not a ZIP archive, or records that contradict each other or the file
    ZIP_UNSUPPORTED,  // an encrypted entry or a compression method other than stored and deflated
    ZIP_NO_MEMORY,
};

struct ZipArchive {
    const ZipSource *source;
    uint64_t base;           // where the archive starts in the source: bytes put in front of it, e.g. a script
    uint64_t directory;      // the central directory lies at [directory, directory_end) of the source
    uint64_t directory_end;
};

// What the central directory says of an entry. Sizes and CRC always come from there, so entries written
// with a data descriptor need nothing else.
struct ZipEntry {
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint64_t compressed_size;
    uint64_t size;
    uint64_t header;         // offset of its local header in the source, before the central directory
};

// Finds the end records (ZIP64 ones too) of the archive in `source` and where its central directory is.
ZipStatus zip_open_archive(const ZipSource *source, ZipArchive *archive);

// Finds the first entry whose name equals `name` byte for byte. The directory is read in bounded chunks.
ZipStatus zip_find_entry(const ZipArchive *archive, const char *name, ZipEntry *entry);

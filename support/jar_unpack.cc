/*
 * Extracts one JAR entry whole into a malloc'd block. jar_unpack opens the archive, finds the
 * entry, refuses it when its declared size exceeds the limit, allocates that exact size and has
 * read_all fill it; STROV_JarUnpackFile wraps this for a file path with STROV_UNPACK_LIMIT and an
 * int size.
 */
#include "jar_unpack.h"

#include <stdlib.h>

#include "strov.h"
#include "zip_entry.h"

// Fills block[0..size) from the entry; true when every byte came and the entry checked out.
static bool read_all(const ZipArchive *archive, const ZipEntry *entry, unsigned char *block, size_t size) {
    EntryReader reader;
    bool good = entry_open(&reader, archive, entry) == ZIP_OK;
    size_t used = 0;
    // A read that yields nothing before the end counts as failure, so the loop cannot spin
    // forever.
    while (good && !reader.finished) {
        size_t produced = 0;
        good = entry_read(&reader, block + used, size - used, &produced) == ZIP_OK &&
               (produced > 0 || reader.finished);
        used += produced;
    }
    entry_close(&reader);
    // A stream shorter than the declared size fails here.
    return good && used == size;
}

unsigned char *jar_unpack(const ZipSource *source, const char *name, size_t limit, size_t *size) {
    ZipArchive archive;
    ZipEntry entry;
    if (zip_open_archive(source, &archive) != ZIP_OK) return nullptr;
    if (zip_find_entry(&archive, name, &entry) != ZIP_OK) return nullptr;
    if (entry.size > limit) return nullptr;
    size_t length = static_cast<size_t>(entry.size);
    // One byte is asked for an empty entry, so a null result always means no memory and the caller
    // still gets a block.
    unsigned char *block = static_cast<unsigned char *>(malloc(length == 0 ? 1 : length));
    if (block == nullptr) return nullptr;
    if (!read_all(&archive, &entry, block, length)) {
        free(block);
        return nullptr;
    }
    *size = length;
    return block;
}

void *STROV_JarUnpackFile(const char *jarPath, const char *entryName, int *size) {
    // size is cleared first, so it reads 0 on every failure.
    if (size != nullptr) *size = 0;
    if (jarPath == nullptr || entryName == nullptr || size == nullptr) return nullptr;
    ZipSource source;
    int fd = source_open_file(&source, jarPath);
    if (fd < 0) return nullptr;
    size_t length = 0;
    unsigned char *block = jar_unpack(&source, entryName, STROV_UNPACK_LIMIT, &length);
    source_close_file(fd);
    if (block != nullptr) *size = static_cast<int>(length);
    return block;
}

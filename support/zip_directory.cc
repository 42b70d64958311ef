#include "zip_directory.h"

#include <stdlib.h>
#include <string.h>

#include "zip_format.h"

// Where the end record starts: the last signature in the tail whose comment ends at the end of the source
// or, failing that, the last one whose comment fits in the source.
static ZipStatus find_end_record(const ZipSource *source, uint64_t *end_at) {
    if (source->size < ZIP_END_SIZE) return ZIP_DAMAGED;
    // Most archives have no comment: try the last bytes before reading the whole tail.
    unsigned char record[ZIP_END_SIZE];
    uint64_t last = source->size - ZIP_END_SIZE;
    if (!source_read(source, last, record, ZIP_END_SIZE)) return ZIP_DAMAGED;
    if (zip_get32(record) == ZIP_END_SIGNATURE && zip_get16(record + 20) == 0) {
        *end_at = last;
        return ZIP_OK;
    }
    size_t tail = source->size < ZIP_END_SEARCH ? static_cast<size_t>(source->size) : ZIP_END_SEARCH;
    uint64_t tail_at = source->size - tail;
    unsigned char *bytes = static_cast<unsigned char *>(malloc(tail));
    if (bytes == nullptr) return ZIP_NO_MEMORY;
    if (!source_read(source, tail_at, bytes, tail)) {
        free(bytes);
        return ZIP_DAMAGED;
    }
    bool found = false;
    for (size_t at = tail - ZIP_END_SIZE + 1; at-- > 0;) {
        if (zip_get32(bytes + at) != ZIP_END_SIGNATURE) continue;
        size_t comment_end = at + ZIP_END_SIZE + zip_get16(bytes + at + 20);
        if (comment_end > tail || (found && comment_end != tail)) continue;
        *end_at = tail_at + at;
        found = true;
        if (comment_end == tail) break;
    }
    free(bytes);
    return found ? ZIP_OK : ZIP_DAMAGED;
}

// Reads the ZIP64 end record that the locator at `locator_at` points to. The locator's offset counts from
// the start of the archive; when bytes were put in front of the archive, the record is found right before
// the locator instead, and only taken when its directory ends where the locator says the record starts.
static ZipStatus read_zip64_end(const ZipSource *source, uint64_t locator_at, const unsigned char *locator,
                                uint64_t *directory_size, uint64_t *directory_offset, uint64_t *record_at) {
    if (zip_get32(locator + 16) > 1) return ZIP_UNSUPPORTED;  // split over several disks
    if (locator_at < ZIP64_END_SIZE) return ZIP_DAMAGED;
    uint64_t stated = zip_get64(locator + 8);
    uint64_t latest = locator_at - ZIP64_END_SIZE;
    uint64_t places[2] = {stated, latest};
    unsigned char record[ZIP64_END_SIZE];
    for (uint64_t at : places) {
        if (at > latest || !source_read(source, at, record, ZIP64_END_SIZE)) continue;
        if (zip_get32(record) != ZIP64_END_SIGNATURE) continue;
        uint64_t size = zip_get64(record + 40);
        uint64_t offset = zip_get64(record + 48);
        if (at != stated && (size > stated || offset != stated - size)) continue;
        *directory_size = size;
        *directory_offset = offset;
        *record_at = at;
        return ZIP_OK;
    }
    return ZIP_DAMAGED;
}

ZipStatus zip_open_archive(const ZipSource *source, ZipArchive *archive) {
    uint64_t end_at = 0;
    ZipStatus status = find_end_record(source, &end_at);
    if (status != ZIP_OK) return status;
    unsigned char end[ZIP_END_SIZE];
    if (!source_read(source, end_at, end, ZIP_END_SIZE)) return ZIP_DAMAGED;
    uint64_t size = zip_get32(end + 12);
    uint64_t offset = zip_get32(end + 16);
    uint64_t directory_end = end_at;
    unsigned char locator[ZIP64_LOCATOR_SIZE];
    if (end_at >= ZIP64_LOCATOR_SIZE &&
        source_read(source, end_at - ZIP64_LOCATOR_SIZE, locator, ZIP64_LOCATOR_SIZE) &&
        zip_get32(locator) == ZIP64_LOCATOR_SIGNATURE) {
        status = read_zip64_end(source, end_at - ZIP64_LOCATOR_SIZE, locator, &size, &offset, &directory_end);
        if (status != ZIP_OK) return status;
    }
    // The directory ends where the end records begin. Its offset counts from the start of the archive, so
    // the difference tells how many bytes precede the archive in the file.
    if (size > directory_end || offset > directory_end - size) return ZIP_DAMAGED;
    archive->source = source;
    archive->directory = directory_end - size;
    archive->directory_end = directory_end;
    archive->base = archive->directory - offset;
    return ZIP_OK;
}

// A bounded view of the central directory that is refilled as the scan moves along.
enum : size_t { WINDOW_CAPACITY = 128 * 1024 };

struct Window {
    const ZipSource *source;
    uint64_t limit;           // nothing at or past this offset is read
    uint64_t start;
    size_t length;
    unsigned char *bytes;
};

// Returns `length` (at most WINDOW_CAPACITY) bytes at `at`, valid until the next call; null when they are
// not all before the limit or cannot be read.
static const unsigned char *window_get(Window *window, uint64_t at, size_t length) {
    if (at >= window->start && at - window->start <= window->length &&
        length <= window->length - (at - window->start)) {
        return window->bytes + (at - window->start);
    }
    if (length > WINDOW_CAPACITY || at > window->limit || length > window->limit - at) return nullptr;
    uint64_t left = window->limit - at;
    size_t fill = left < WINDOW_CAPACITY ? static_cast<size_t>(left) : WINDOW_CAPACITY;
    window->length = 0;
    if (!source_read(window->source, at, window->bytes, fill)) return nullptr;
    window->start = at;
    window->length = fill;
    return window->bytes;
}

// Takes the 64-bit values that the ZIP64 extra field holds for the central header's saturated ones, in the
// order sizes, compressed size, local header offset.
static bool read_zip64_extra(const unsigned char *extra, size_t length, const unsigned char *header,
                             ZipEntry *entry, uint64_t *offset) {
    bool want_size = zip_get32(header + 24) == ZIP_SATURATED32;
    bool want_compressed = zip_get32(header + 20) == ZIP_SATURATED32;
    bool want_offset = zip_get32(header + 42) == ZIP_SATURATED32;
    if (!want_size && !want_compressed && !want_offset) return true;
    while (length >= 4) {
        uint16_t id = zip_get16(extra);
        size_t size = zip_get16(extra + 2);
        if (size > length - 4) return false;
        if (id == ZIP64_EXTRA_ID) {
            const unsigned char *value = extra + 4;
            size_t needed = 8 * (want_size + want_compressed + want_offset);
            if (size < needed) return false;
            if (want_size) {
                entry->size = zip_get64(value);
                value += 8;
            }
            if (want_compressed) {
                entry->compressed_size = zip_get64(value);
                value += 8;
            }
            if (want_offset) *offset = zip_get64(value);
            return true;
        }
        extra += 4 + size;
        length -= 4 + size;
    }
    return false;
}

static ZipStatus read_entry(const ZipArchive *archive, const unsigned char *header, const unsigned char *extra,
                            size_t extra_length, ZipEntry *entry) {
    entry->flags = zip_get16(header + 8);
    entry->method = zip_get16(header + 10);
    entry->crc = zip_get32(header + 16);
    entry->compressed_size = zip_get32(header + 20);
    entry->size = zip_get32(header + 24);
    uint64_t offset = zip_get32(header + 42);
    if (!read_zip64_extra(extra, extra_length, header, entry, &offset)) return ZIP_DAMAGED;
    if (offset > archive->directory - archive->base) return ZIP_DAMAGED;
    entry->header = archive->base + offset;
    return ZIP_OK;
}

ZipStatus zip_find_entry(const ZipArchive *archive, const char *name, ZipEntry *entry) {
    size_t name_length = strlen(name);
    if (name_length > 0xffff) return ZIP_NOT_FOUND;
    Window window = {archive->source, archive->directory_end, 0, 0, nullptr};
    window.bytes = static_cast<unsigned char *>(malloc(WINDOW_CAPACITY));
    if (window.bytes == nullptr) return ZIP_NO_MEMORY;
    // The directory's size, not its entry count, bounds the scan: some writers store the count modulo 65,536.
    ZipStatus status = ZIP_NOT_FOUND;
    uint64_t at = archive->directory;
    while (at < archive->directory_end) {
        const unsigned char *record = window_get(&window, at, ZIP_CENTRAL_SIZE);
        if (record == nullptr || zip_get32(record) != ZIP_CENTRAL_SIGNATURE) {
            status = ZIP_DAMAGED;
            break;
        }
        unsigned char header[ZIP_CENTRAL_SIZE];
        memcpy(header, record, ZIP_CENTRAL_SIZE);
        size_t stored_length = zip_get16(header + 28);
        size_t extra_length = zip_get16(header + 30);
        uint64_t next = at + ZIP_CENTRAL_SIZE + stored_length + extra_length + zip_get16(header + 32);
        if (next > archive->directory_end) {
            status = ZIP_DAMAGED;
            break;
        }
        if (stored_length == name_length) {
            const unsigned char *stored = window_get(&window, at + ZIP_CENTRAL_SIZE, stored_length);
            if (stored == nullptr) {
                status = ZIP_DAMAGED;
                break;
            }
            if (memcmp(stored, name, name_length) == 0) {
                const unsigned char *extra = window_get(&window, at + ZIP_CENTRAL_SIZE + stored_length, extra_length);
                status = extra == nullptr ? ZIP_DAMAGED : read_entry(archive, header, extra, extra_length, entry);
                break;
            }
        }
        at = next;
    }
    free(window.bytes);
    return status;
}

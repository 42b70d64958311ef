#include "zip_entry.h"

#include <string.h>

#include "zip_format.h"
#include "zlib_binding.h"

// One call inflates or copies at most this much, which keeps counts within zlib's 32-bit fields.
enum : size_t { READ_STEP = size_t{1} << 30 };

ZipStatus entry_open(EntryReader *reader, const ZipArchive *archive, const ZipEntry *entry) {
    memset(reader, 0, sizeof *reader);
    if (entry->flags & ZIP_FLAG_ENCRYPTED) return ZIP_UNSUPPORTED;
    if (entry->method != ZIP_STORED && entry->method != ZIP_DEFLATED) return ZIP_UNSUPPORTED;
    if (entry->method == ZIP_STORED && entry->compressed_size != entry->size) return ZIP_DAMAGED;
    // The local header has name and extra lengths of its own, which decide where the data starts.
    unsigned char local[ZIP_LOCAL_SIZE];
    if (entry->header > archive->directory || archive->directory - entry->header < ZIP_LOCAL_SIZE) {
        return ZIP_DAMAGED;
    }
    if (!source_read(archive->source, entry->header, local, ZIP_LOCAL_SIZE)) return ZIP_DAMAGED;
    if (zip_get32(local) != ZIP_LOCAL_SIGNATURE) return ZIP_DAMAGED;
    uint64_t data = entry->header + ZIP_LOCAL_SIZE + zip_get16(local + 26) + zip_get16(local + 28);
    if (data > archive->directory || entry->compressed_size > archive->directory - data) return ZIP_DAMAGED;
    reader->zlib = zlib_functions();
    if (reader->zlib == nullptr) return ZIP_NO_MEMORY;
    reader->source = archive->source;
    reader->next = data;
    reader->unread = entry->compressed_size;
    reader->remaining = entry->size;
    reader->crc = static_cast<uint32_t>(reader->zlib->crc32(0, nullptr, 0));
    reader->expected_crc = entry->crc;
    reader->method = entry->method;
    if (entry->method == ZIP_DEFLATED) {
        if (reader->zlib->inflateInit2_(&reader->stream, -MAX_WBITS, ZLIB_VERSION, sizeof(z_stream)) != Z_OK) {
            return ZIP_NO_MEMORY;
        }
        reader->inflating = true;
    }
    return ZIP_OK;
}

void entry_close(EntryReader *reader) {
    if (reader->inflating) reader->zlib->inflateEnd(&reader->stream);
    reader->inflating = false;
}

static bool refill(EntryReader *reader) {
    size_t count = reader->unread < sizeof reader->input ? static_cast<size_t>(reader->unread) : sizeof reader->input;
    if (!source_read(reader->source, reader->next, reader->input, count)) return false;
    reader->stream.next_in = reader->input;
    reader->stream.avail_in = static_cast<uInt>(count);
    reader->next += count;
    reader->unread -= count;
    return true;
}

// Inflates into out[0..length) until it is full or the stream ends, and stores how much it produced.
static ZipStatus inflate_into(EntryReader *reader, unsigned char *out, size_t length, size_t *produced) {
    z_stream *stream = &reader->stream;
    stream->next_out = out;
    stream->avail_out = static_cast<uInt>(length);
    while (stream->avail_out > 0 && !reader->ended) {
        if (stream->avail_in == 0 && reader->unread > 0 && !refill(reader)) return ZIP_DAMAGED;
        uInt in_before = stream->avail_in;
        uInt out_before = stream->avail_out;
        int result = reader->zlib->inflate(stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            reader->ended = true;
        } else if (result == Z_MEM_ERROR) {
            return ZIP_NO_MEMORY;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            return ZIP_DAMAGED;
        } else if (stream->avail_in == in_before && stream->avail_out == out_before &&
                   (stream->avail_in > 0 || reader->unread == 0)) {
            return ZIP_DAMAGED;  // no progress: the compressed data ran out before the stream ended
        }
    }
    *produced = length - stream->avail_out;
    return ZIP_OK;
}

// Called once all declared bytes are out: a deflate stream must end here without a byte more, which also
// stops a stream that would inflate far past its declared size.
static ZipStatus finish(EntryReader *reader) {
    if (reader->method == ZIP_DEFLATED && !reader->ended) {
        unsigned char spare;
        size_t produced = 0;
        ZipStatus status = inflate_into(reader, &spare, 1, &produced);
        if (status != ZIP_OK) return status;
        if (produced > 0 || !reader->ended) return ZIP_DAMAGED;
    }
    if (reader->crc != reader->expected_crc) return ZIP_DAMAGED;
    reader->finished = true;
    return ZIP_OK;
}

ZipStatus entry_read(EntryReader *reader, void *buffer, size_t capacity, size_t *produced) {
    *produced = 0;
    if (reader->finished) return ZIP_OK;
    size_t want = capacity < READ_STEP ? capacity : READ_STEP;
    if (want > reader->remaining) want = static_cast<size_t>(reader->remaining);
    unsigned char *out = static_cast<unsigned char *>(buffer);
    if (want > 0) {
        if (reader->method == ZIP_STORED) {
            if (!source_read(reader->source, reader->next, out, want)) return ZIP_DAMAGED;
            reader->next += want;
            reader->unread -= want;
            *produced = want;
        } else {
            ZipStatus status = inflate_into(reader, out, want, produced);
            if (status != ZIP_OK) return status;
        }
        reader->crc = static_cast<uint32_t>(reader->zlib->crc32(reader->crc, out, static_cast<uInt>(*produced)));
        reader->remaining -= *produced;
    }
    if (reader->remaining == 0) return finish(reader);
    if (reader->ended) return ZIP_DAMAGED;  // the stream ended before the declared size
    return ZIP_OK;
}

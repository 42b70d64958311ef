/*
 * Builds ZIP archives for the tests byte by byte, including deliberately odd or damaged ones. Each
 * add call appends an entry's local header, data and optional data descriptor at the current end,
 * and keeps a central record of that entry. finish then appends a central header per entry, the
 * ZIP64 end record and locator when needed, and the classic end record. Output is held as segments
 * that each know their file offset; skip opens a new segment further on, so the gap becomes a hole
 * that only write_to can reproduce. Layout notes each record's offset so tests can overwrite
 * fields with set16, set32 and set64.
 */
#include "zip_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <stdexcept>

namespace strov_test {

// Appends the low two bytes of value, least significant first, as ZIP fields are little-endian:
// 0x0403 gives the bytes 03 then 04. Higher bits are dropped without notice, so a name longer than
// 65,535 bytes gets a wrong length.
void put16(std::string &out, uint64_t value) {
    for (int i = 0; i < 2; i++) out.push_back(static_cast<char>(value >> (8 * i)));
}
void put32(std::string &out, uint64_t value) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>(value >> (8 * i)));
}
void put64(std::string &out, uint64_t value) {
    for (int i = 0; i < 8; i++) out.push_back(static_cast<char>(value >> (8 * i)));
}
// Overwrites a field already written, starting at offset `at`; bytes.at throws std::out_of_range
// if the field would run past the end.
void set16(std::string &bytes, uint64_t at, uint64_t value) {
    for (int i = 0; i < 2; i++) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}
void set32(std::string &bytes, uint64_t at, uint64_t value) {
    for (int i = 0; i < 4; i++) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}
void set64(std::string &bytes, uint64_t at, uint64_t value) {
    for (int i = 0; i < 8; i++) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

// Negative window bits make zlib write a raw deflate stream, with no zlib header or checksum
// around it, which is the form ZIP method 8 stores.
std::string deflate_raw(const std::string &data, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // deflateBound is an upper bound for compressing all input in one call, so the single Z_FINISH
    // call below must end the stream; if it does not, the function throws.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    // total_out is the number of bytes produced, so the bound-sized buffer is cut down to the real
    // compressed length.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// crc32 takes a uInt length, so the data goes in pieces of at most 1 GiB (1 << 30), each within 32
// bits; a 5 GiB input takes five calls. Empty data skips the loop and returns the initial value
// from the first call.
uint32_t crc_of(const std::string &data) {
    uLong crc = crc32(0, nullptr, 0);
    for (size_t at = 0; at < data.size(); at += 1u << 30) {
        size_t length = std::min(data.size() - at, size_t{1} << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.data() + at), static_cast<uInt>(length));
    }
    return static_cast<uint32_t>(crc);
}

// The value a 32-bit field holds when the real value lives in a ZIP64 extra field; values at or
// above it are moved, so a true value equal to it is never written in 32 bits.
constexpr uint64_t kSaturated32 = 0xffffffff;

// The archive's end is the last segment's file offset plus the bytes it holds; segments_ starts
// with one empty segment at offset 0, so back() always exists.
uint64_t ZipWriter::position() const { return segments_.back().offset + segments_.back().bytes.size(); }

void ZipWriter::append(const std::string &bytes) { segments_.back().bytes += bytes; }

// Writes nothing for the gap: the next append lands in a new segment, e.g. at position 100,
// skip(50) makes the next bytes start at 150.
void ZipWriter::skip(uint64_t bytes) { segments_.push_back(Segment{position() + bytes, {}}); }

// Declared CRC and size replace the true ones only in the headers; the stored bytes stay the real
// data, compressed when the method is kDeflated. Bit 3 (value 8) is set in the flags whenever a
// descriptor follows.
void ZipWriter::add(const std::string &name, const std::string &data, const EntryOptions &options) {
    std::string stored = options.method == kDeflated ? deflate_raw(data) : data;
    Central entry{name,
                  static_cast<uint16_t>(options.flags | (options.descriptor ? 8 : 0)),
                  options.method,
                  options.declared_crc.value_or(crc_of(data)),
                  stored.size(),
                  options.declared_size.value_or(data.size()),
                  position(),
                  options.zip64 ? options.zip64_fields : 0};
    // Without `zip64`, only the values that do not fit in 32 bits move, as most writers do it.
    if (entry.size >= kSaturated32) entry.zip64_fields |= kZip64Size;
    // The entry's local header offset is checked the same way, since only the central header can
    // carry it in ZIP64 form.
    if (entry.compressed_size >= kSaturated32) entry.zip64_fields |= kZip64Compressed;
    if (entry.offset >= kSaturated32) entry.zip64_fields |= kZip64Offset;
    // Any moved field raises the version needed to 45; only moved sizes change the local header,
    // which has no offset field.
    bool zip64 = entry.zip64_fields != 0;
    bool zip64_sizes = (entry.zip64_fields & (kZip64Size | kZip64Compressed)) != 0;
    // Recorded before appending, so it is the offset of this entry's local header signature.
    layout_.local.push_back(entry.offset);

    std::string header;
    put32(header, 0x04034b50);
    put16(header, zip64 ? 45 : 20);
    put16(header, entry.flags);
    put16(header, entry.method);
    put32(header, 0);  // time and date
    // With a descriptor the local header holds zero for the CRC and both sizes; the real values
    // follow the data.
    bool sizes_later = options.descriptor;
    put32(header, sizes_later ? 0 : entry.crc);
    put32(header, sizes_later ? 0 : zip64_sizes ? kSaturated32 : entry.compressed_size);
    put32(header, sizes_later ? 0 : zip64_sizes ? kSaturated32 : entry.size);
    std::string extra;
    if (zip64_sizes && !sizes_later) {  // a local ZIP64 field holds both sizes
        put16(extra, 1);
        // The field's data length is 16: two 8-byte values, the size first and then the compressed
        // size.
        put16(extra, 16);
        put64(extra, entry.size);
        put64(extra, entry.compressed_size);
    }
    put16(header, name.size());
    put16(header, extra.size());
    append(header + name + extra + stored);
    if (options.descriptor) {
        std::string descriptor;
        put32(descriptor, 0x08074b50);
        put32(descriptor, entry.crc);
        // The descriptor uses 8-byte sizes only when a size moved to ZIP64; its order is
        // compressed size then size, unlike the extra field above.
        if (zip64_sizes) {
            put64(descriptor, entry.compressed_size);
            put64(descriptor, entry.size);
        } else {
            put32(descriptor, entry.compressed_size);
            put32(descriptor, entry.size);
        }
        append(descriptor);
    }
    // Kept until finish, which writes the central headers from these records in the order the
    // entries were added.
    entries_.push_back(entry);
}

// Must be called once after every add; it appends the central directory, optional ZIP64 end
// records and the end record, and fills in the rest of layout_.
void ZipWriter::finish(const ArchiveOptions &options) {
    layout_.directory = position();
    for (const Central &entry : entries_) {
        layout_.central.push_back(position());
        std::string header;
        put32(header, 0x02014b50);
        // Version 45 is written only when some value of this entry moved to ZIP64; otherwise
        // version 20.
        unsigned fields = entry.zip64_fields;
        put16(header, fields ? 45 : 20);  // made by
        put16(header, fields ? 45 : 20);  // needed
        put16(header, entry.flags);
        put16(header, entry.method);
        put32(header, 0);
        put32(header, entry.crc);
        std::string values;  // in this order: size, compressed size, offset
        if (fields & kZip64Size) put64(values, entry.size);
        if (fields & kZip64Compressed) put64(values, entry.compressed_size);
        if (fields & kZip64Offset) put64(values, entry.offset);
        std::string extra;
        // The extra field exists only when a value moved, and its length is 8 bytes per moved
        // value: size and offset moved gives 16.
        if (fields) {
            put16(extra, 1);
            put16(extra, values.size());
            extra += values;
        }
        // Each moved value is saturated here, and the central header lists the compressed size
        // before the size.
        put32(header, fields & kZip64Compressed ? kSaturated32 : entry.compressed_size);
        put32(header, fields & kZip64Size ? kSaturated32 : entry.size);
        put16(header, entry.name.size());
        put16(header, extra.size());
        put16(header, 0);  // comment
        put16(header, 0);  // disk
        put16(header, 0);  // internal attributes
        put32(header, 0);  // external attributes
        put32(header, fields & kZip64Offset ? kSaturated32 : entry.offset);
        append(header + entry.name + extra);
    }
    uint64_t directory_size = position() - layout_.directory;
    uint64_t count = entries_.size();
    // ZIP64 end records are written when asked for, when the directory offset or size reaches the
    // saturated value, or when there are over 65,535 entries unless count_modulo is set; with it
    // and 70,000 entries, the classic record stores 70,000 & 0xffff = 4,464.
    bool zip64 = options.zip64 || (count > 0xffff && !options.count_modulo) || layout_.directory >= kSaturated32 ||
                 directory_size >= kSaturated32;
    if (zip64) {
        layout_.zip64_end = position();
        std::string record;
        put32(record, 0x06064b50);
        // 44 counts the bytes after the signature and this field: 2 + 2 for versions, 4 + 4 for
        // disk numbers, 8 + 8 for counts, 8 for size, 8 for offset.
        put64(record, 44);  // size of the rest of the record
        put16(record, 45);
        put16(record, 45);
        put32(record, 0);
        put32(record, 0);
        put64(record, count);
        put64(record, count);
        put64(record, directory_size);
        put64(record, layout_.directory);
        // Taken before the locator's bytes are added, so it is position plus the 56 bytes of the
        // ZIP64 end record alone.
        layout_.locator = position() + record.size();
        put32(record, 0x07064b50);
        put32(record, 0);
        put64(record, layout_.zip64_end);
        // The locator states one disk in total, matching the zero disk numbers written everywhere
        // else.
        put32(record, 1);
        append(record);
    }
    layout_.end = position();
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // With ZIP64 every classic field is saturated, so readers must use the ZIP64 record; otherwise
    // counts keep only their low 16 bits.
    put16(end, zip64 ? 0xffff : count & 0xffff);
    put16(end, zip64 ? 0xffff : count & 0xffff);
    put32(end, zip64 ? kSaturated32 : directory_size);
    put32(end, zip64 ? kSaturated32 : layout_.directory);
    put16(end, options.comment.size());
    append(end + options.comment);
}

// Only an archive without holes fits in one string; after any skip there are two or more segments
// and this throws.
std::string ZipWriter::bytes() const {
    if (segments_.size() != 1) throw std::logic_error("an archive with holes lives only in a file");
    return segments_.front().bytes;
}

// Each segment is written with pwrite at its own offset, so a gap left by skip is never written
// and stays a hole in the file; short writes continue from where they stopped, and a write
// returning zero or an error ends all writing.
void ZipWriter::write_to(const std::string &path) const {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    bool good = true;
    for (const Segment &segment : segments_) {
        const char *at = segment.bytes.data();
        size_t left = segment.bytes.size();
        off_t offset = static_cast<off_t>(segment.offset);
        while (good && left > 0) {
            ssize_t count = pwrite(fd, at, left, offset);
            good = count > 0;
            if (!good) break;
            at += count;
            left -= static_cast<size_t>(count);
            offset += count;
        }
    }
    // Sets the file length to the end of the last segment, which also creates a trailing hole when
    // the last segment is still empty; the descriptor is closed before any error is thrown.
    good = good && ftruncate(fd, static_cast<off_t>(position())) == 0;
    close(fd);
    if (!good) throw std::runtime_error("cannot write " + path);
}

// Adds three entries in this order: the stored directory entry, the manifest under the given
// options, and a 300-byte class entry deflated by default.
std::string jar_with_manifest(const std::string &manifest, const EntryOptions &options) {
    ZipWriter writer;
    writer.add("META-INF/", "", Stored());
    writer.add("META-INF/MANIFEST.MF", manifest, options);
    writer.add("app/Main.class", std::string(300, 'x'));
    writer.finish();
    return writer.bytes();
}

// mkdtemp replaces the trailing XXXXXX in place, which std::string::data allows since it returns a
// writable buffer.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "strov-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

// Errors are collected into `ignored` so that removal never throws from the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Writes into the folder under name, joined with "/", continuing short writes; it returns the full
// path, or throws after closing if not every byte was written.
std::string TempDir::write(const std::string &name, const std::string &bytes) const {
    std::string file = path_ + "/" + name;
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + file);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) break;
        done += static_cast<size_t>(count);
    }
    close(fd);
    if (done != bytes.size()) throw std::runtime_error("cannot write " + file);
    return file;
}

}  // namespace strov_test

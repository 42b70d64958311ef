// Extracting JAR entries: the input is the archive. Each of the first names in its central directory must be
// found there as the first entry of that name. Each (and the manifest) is extracted whole in memory: the bytes
// must be the entry's declared size, within the bound and with its CRC-32, and reading the same entry a few
// bytes at a time must give the same bytes and the same verdict. The exported function over the archive
// written to a file must agree as well.
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "jar_unpack.h"
#include "strov.h"
#include "zip_entry.h"
#include "zip_format.h"

namespace {

constexpr size_t kNamesTried = 6;

// The archive as a file, for the exported function.
fuzz::MemoryFile &ArchiveFile() {
    static fuzz::MemoryFile file;
    return file;
}

// What a central directory record says of its entry, beyond what ZIP64 fields may replace.
struct Record {
    std::string name;
    uint16_t flags, method;
    uint32_t crc;
};

// The first central directory records, read without the library's checks beyond staying inside the directory.
std::vector<Record> DirectoryRecords(const ZipArchive &archive) {
    std::vector<Record> records;
    uint64_t at = archive.directory;
    while (records.size() < kNamesTried && at <= archive.directory_end &&
           archive.directory_end - at >= ZIP_CENTRAL_SIZE) {
        unsigned char header[ZIP_CENTRAL_SIZE];
        if (!source_read(archive.source, at, header, sizeof header)) break;
        size_t name_length = zip_get16(header + 28);
        if (archive.directory_end - at - ZIP_CENTRAL_SIZE < name_length) break;
        std::string name(name_length, '\0');
        if (!source_read(archive.source, at + ZIP_CENTRAL_SIZE, name.data(), name_length)) break;
        records.push_back(Record{name, zip_get16(header + 8), zip_get16(header + 10), zip_get32(header + 16)});
        at += ZIP_CENTRAL_SIZE + name_length + zip_get16(header + 30) + zip_get16(header + 32);
    }
    return records;
}

// A name listed in the directory is found, unless the directory is damaged before it, and the entry is the
// first of that name.
void CheckLookUp(const ZipArchive &archive, const std::vector<Record> &records, const Record &record) {
    if (record.name.find('\0') != std::string::npos) return;  // a C text cannot name it
    ZipEntry entry;
    ZipStatus found = zip_find_entry(&archive, record.name.c_str(), &entry);
    FUZZ_CHECK(found != ZIP_NOT_FOUND);
    if (found != ZIP_OK) return;
    for (const Record &first : records) {
        if (first.name != record.name) continue;
        FUZZ_CHECK(entry.crc == first.crc && entry.method == first.method && entry.flags == first.flags);
        break;
    }
}

// Reads the entry `step` bytes at a time and compares with `whole` (null when the whole extraction failed).
// Returns whether the entry read to its end and checked out.
bool ReadInSteps(const ZipArchive &archive, const ZipEntry &entry, size_t step, const unsigned char *whole) {
    EntryReader *reader = new EntryReader;
    bool good = entry_open(reader, &archive, &entry) == ZIP_OK;
    std::vector<unsigned char> piece(step);
    uint64_t used = 0;
    while (good && !reader->finished) {
        size_t produced = 0;
        good = entry_read(reader, piece.data(), step, &produced) == ZIP_OK;
        FUZZ_CHECK(produced <= step && produced <= entry.size - used);
        if (whole != nullptr) FUZZ_CHECK(memcmp(piece.data(), whole + used, produced) == 0);
        used += produced;
        if (good && produced == 0 && !reader->finished) good = false;
    }
    if (good) {
        // Once finished, the reader produces nothing more.
        size_t produced = 1;
        FUZZ_CHECK(entry_read(reader, piece.data(), step, &produced) == ZIP_OK && produced == 0);
    }
    entry_close(reader);
    delete reader;
    return good && used == entry.size;
}

// Decodes the entry from the archive's bytes with zlib alone, after the checks the format asks for. True when
// it yields exactly its declared size with its CRC-32; `whole`, when not null, must hold the same bytes.
bool DecodesCleanly(const uint8_t *data, const ZipArchive &archive, const ZipEntry &entry, const unsigned char *whole) {
    if ((entry.flags & ZIP_FLAG_ENCRYPTED) != 0) return false;
    if (entry.method != ZIP_STORED && entry.method != ZIP_DEFLATED) return false;
    if (entry.method == ZIP_STORED && entry.compressed_size != entry.size) return false;
    // The local header, with name and extra lengths of its own, lies before the central directory, and so
    // does the data after it.
    if (entry.header > archive.directory || archive.directory - entry.header < ZIP_LOCAL_SIZE) return false;
    const uint8_t *local = data + entry.header;
    if (zip_get32(local) != ZIP_LOCAL_SIGNATURE) return false;
    uint64_t start = entry.header + ZIP_LOCAL_SIZE + zip_get16(local + 26) + zip_get16(local + 28);
    if (start > archive.directory || entry.compressed_size > archive.directory - start) return false;
    const uint8_t *in = data + start;

    if (entry.method == ZIP_STORED) {
        if (whole != nullptr) FUZZ_CHECK(memcmp(in, whole, entry.size) == 0);
        return crc32(0, in, static_cast<uInt>(entry.size)) == entry.crc;
    }
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) abort();
    stream.next_in = const_cast<Bytef *>(in);
    stream.avail_in = static_cast<uInt>(entry.compressed_size);
    static unsigned char out[64 * 1024];
    uint64_t produced = 0;
    uint32_t crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    int result;
    do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        size_t count = sizeof out - stream.avail_out;
        if (count > entry.size - produced) {
            result = Z_DATA_ERROR;  // past the declared size
            break;
        }
        if (whole != nullptr) FUZZ_CHECK(memcmp(out, whole + produced, count) == 0);
        crc = static_cast<uint32_t>(crc32(crc, out, static_cast<uInt>(count)));
        produced += count;
    } while (result == Z_OK);
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced == entry.size && crc == entry.crc;
}

void CheckName(const uint8_t *data, const ZipSource &source, const ZipArchive &archive, const std::string &name) {
    size_t length = SIZE_MAX;
    unsigned char *whole = jar_unpack(&source, name.c_str(), STROV_UNPACK_LIMIT, &length);
    ZipEntry entry;
    ZipStatus found = zip_find_entry(&archive, name.c_str(), &entry);
    if (whole != nullptr) {
        FUZZ_CHECK(found == ZIP_OK);
        FUZZ_CHECK(length == entry.size && length <= STROV_UNPACK_LIMIT);
        FUZZ_CHECK(crc32(0, whole, static_cast<uInt>(length)) == entry.crc);
    }
    if (found == ZIP_OK && entry.size <= STROV_UNPACK_LIMIT) {
        // Byte by byte only for small entries, to keep a run short.
        size_t step = entry.size <= 4096 ? 1 : 4099;
        FUZZ_CHECK(ReadInSteps(archive, entry, step, whole) == (whole != nullptr));
        FUZZ_CHECK(DecodesCleanly(data, archive, entry, whole) == (whole != nullptr));
    }

    // The exported function reads the same archive from the file.
    int file_size = -1;
    void *from_file = STROV_JarUnpackFile(ArchiveFile().path(), name.c_str(), &file_size);
    FUZZ_CHECK((from_file != nullptr) == (whole != nullptr));
    if (whole != nullptr) {
        FUZZ_CHECK(static_cast<size_t>(file_size) == length && memcmp(from_file, whole, length) == 0);
    } else {
        FUZZ_CHECK(file_size == 0);
    }
    STROV_MemFree(from_file);
    free(whole);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ArchiveFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZipSource source;
    source_from_memory(&source, data, size);
    ArchiveFile().Write(data, size);

    ZipArchive archive;
    if (zip_open_archive(&source, &archive) != ZIP_OK) {
        size_t length = 0;
        FUZZ_CHECK(jar_unpack(&source, "META-INF/MANIFEST.MF", STROV_UNPACK_LIMIT, &length) == nullptr);
        return 0;
    }
    std::vector<Record> records = DirectoryRecords(archive);
    for (const Record &record : records) {
        CheckLookUp(archive, records, record);
        CheckName(data, source, archive, record.name.c_str());
    }
    CheckName(data, source, archive, "META-INF/MANIFEST.MF");
    return 0;
}

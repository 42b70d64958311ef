// Extracting JAR entries: the input is the archive. Each of the first names in its central directory (and the
// manifest's) is extracted whole in memory; the bytes must be the entry's declared size, within the bound and
// with its CRC-32, and reading the same entry a few bytes at a time must give the same bytes and the same
// verdict. The exported function over the archive written to a file must agree as well.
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

// The names of the first central directory records, read without the library's checks beyond staying
// inside the directory.
std::vector<std::string> DirectoryNames(const ZipArchive &archive) {
    std::vector<std::string> names;
    uint64_t at = archive.directory;
    while (names.size() < kNamesTried && at <= archive.directory_end &&
           archive.directory_end - at >= ZIP_CENTRAL_SIZE) {
        unsigned char header[ZIP_CENTRAL_SIZE];
        if (!source_read(archive.source, at, header, sizeof header)) break;
        size_t name_length = zip_get16(header + 28);
        if (archive.directory_end - at - ZIP_CENTRAL_SIZE < name_length) break;
        std::string name(name_length, '\0');
        if (!source_read(archive.source, at + ZIP_CENTRAL_SIZE, name.data(), name_length)) break;
        names.push_back(name.c_str());
        at += ZIP_CENTRAL_SIZE + name_length + zip_get16(header + 30) + zip_get16(header + 32);
    }
    return names;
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

void CheckName(const ZipSource &source, const ZipArchive &archive, const std::string &name) {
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
    std::vector<std::string> names = DirectoryNames(archive);
    names.push_back("META-INF/MANIFEST.MF");
    for (const std::string &name : names) CheckName(source, archive, name);
    return 0;
}

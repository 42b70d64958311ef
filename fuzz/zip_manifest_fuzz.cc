// A JAR's manifest: the input is the archive. The end records and the central directory are found in memory,
// the manifest is read from there, and the answer is checked against the whole entry extracted and parsed
// at once, and against the same archive read from a file through the library's exported function.
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "jar_manifest.h"
#include "jar_unpack.h"
#include "manifest_parse.h"
#include "strov.h"
#include "zip_directory.h"

namespace {

const char kManifest[] = "META-INF/MANIFEST.MF";

// The archive as a file, for the exported function.
fuzz::MemoryFile &ArchiveFile() {
    static fuzz::MemoryFile file;
    return file;
}

bool SameText(const char *a, const char *b) {
    return (a == nullptr || b == nullptr) ? a == b : strcmp(a, b) == 0;
}

bool SameSummary(const ManifestSummary &a, const ManifestSummary &b) {
    return SameText(a.libraryText, b.libraryText) && SameText(a.mainClass, b.mainClass) &&
           SameText(a.orvaVersion, b.orvaVersion) && SameText(a.splashImage, b.splashImage) &&
           a.orvaRestrictSearch == b.orvaRestrictSearch;
}

bool Empty(const ManifestSummary &s) {
    return s.libraryText == nullptr && s.mainClass == nullptr && s.orvaVersion == nullptr &&
           s.splashImage == nullptr && s.orvaRestrictSearch == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ArchiveFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZipSource source;
    source_from_memory(&source, data, size);

    ZipArchive archive;
    ZipStatus opened = zip_open_archive(&source, &archive);
    ZipStatus found = ZIP_DAMAGED;
    ZipEntry entry;
    if (opened == ZIP_OK) {
        FUZZ_CHECK(archive.source == &source);
        FUZZ_CHECK(archive.base <= archive.directory && archive.directory <= archive.directory_end &&
                   archive.directory_end <= size);
        found = zip_find_entry(&archive, kManifest, &entry);
        if (found == ZIP_OK) FUZZ_CHECK(entry.header <= archive.directory);
    }

    ManifestSummary summary;
    ManifestResult result = manifest_read(&source, &summary);
    if (opened != ZIP_OK || (found != ZIP_OK && found != ZIP_NOT_FOUND)) {
        FUZZ_CHECK(result == MANIFEST_NOT_ZIP);
    } else if (found == ZIP_NOT_FOUND) {
        FUZZ_CHECK(result == MANIFEST_READ);
    } else {
        FUZZ_CHECK(result != MANIFEST_NOT_ZIP);
    }
    if (result != MANIFEST_READ) FUZZ_CHECK(Empty(summary));

    // An entry within the main section's bound that extracts whole, CRC-32 and all, is read by the manifest
    // reader too, and says the same as its complete text parsed at once.
    size_t length = 0;
    unsigned char *whole =
        found == ZIP_OK ? jar_unpack(&source, kManifest, STROV_MANIFEST_MAIN_LIMIT, &length) : nullptr;
    if (whole != nullptr) {
        const char *text = reinterpret_cast<const char *>(whole);
        MainSectionScan scan = {};
        size_t main_length = 0;
        FUZZ_CHECK(manifest_main_end(&scan, text, length, true, &main_length));
        ManifestSummary direct;
        bool parsed = manifest_parse_main(text, main_length, &direct);
        FUZZ_CHECK(result == (parsed ? MANIFEST_READ : MANIFEST_UNREADABLE));
        FUZZ_CHECK(SameSummary(summary, direct));
        manifest_release(&direct);
        free(whole);
    }

    // The exported function over a file gives the same answer.
    ArchiveFile().Write(data, size);
    ManifestSummary from_file;
    int file_result = STROV_ParseManifest(ArchiveFile().path(), &from_file);
    FUZZ_CHECK(file_result == result);
    FUZZ_CHECK(SameSummary(summary, from_file));
    STROV_FreeManifest();
    manifest_release(&summary);
    return 0;
}

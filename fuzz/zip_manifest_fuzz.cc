// A JAR's manifest: the input is the archive. The end record must be the one the format's rules point to and
// the central directory where it says; the manifest read from there must say what the whole entry, extracted
// and parsed at once, says, and the library's exported function must give the same from a file.
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "jar_manifest.h"
#include "jar_unpack.h"
#include "manifest_parse.h"
#include "strov.h"
#include "zip_directory.h"
#include "zip_format.h"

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

bool SameModules(const ManifestModuleAttributes &a, const ManifestModuleAttributes &b) {
    return SameText(a.addOpens, b.addOpens) && SameText(a.addExports, b.addExports) &&
           SameText(a.enableNativeAccess, b.enableNativeAccess) &&
           SameText(a.launcherAgentClass, b.launcherAgentClass);
}

bool SameAgent(const ManifestAgentAttributes &a, const ManifestAgentAttributes &b) {
    return SameText(a.bootClassPath, b.bootClassPath) && SameText(a.canRedefineClasses, b.canRedefineClasses) &&
           SameText(a.canRetransformClasses, b.canRetransformClasses) &&
           SameText(a.canSetNativeMethodPrefix, b.canSetNativeMethodPrefix);
}

bool SameFields(const ManifestFields &a, const ManifestFields &b) {
    return SameSummary(a.summary, b.summary) && SameModules(a.modules, b.modules) && SameAgent(a.agent, b.agent);
}

// Where the end record starts, found by a plain scan of the last 65,557 bytes: the last signature whose
// comment ends at the end of the input, else the last one whose comment fits; -1 when there is none.
int64_t ExpectedEndRecord(const uint8_t *data, size_t size) {
    if (size < ZIP_END_SIZE) return -1;
    int64_t fits = -1;
    size_t lowest = size > ZIP_END_SEARCH ? size - ZIP_END_SEARCH : 0;
    for (size_t at = size - ZIP_END_SIZE + 1; at-- > lowest;) {
        if (zip_get32(data + at) != ZIP_END_SIGNATURE) continue;
        size_t comment_end = at + ZIP_END_SIZE + zip_get16(data + at + 20);
        if (comment_end == size) return static_cast<int64_t>(at);
        if (comment_end < size && fits < 0) fits = static_cast<int64_t>(at);
    }
    return fits;
}

// Without ZIP64 records, the end record alone places the directory: it ends where the record starts, and
// its offset, counted from the start of the archive, tells how many bytes precede the archive.
void CheckEndRecord(const uint8_t *data, size_t size, ZipStatus opened, const ZipArchive &archive) {
    int64_t end_at = ExpectedEndRecord(data, size);
    if (end_at < 0) {
        FUZZ_CHECK(opened != ZIP_OK);
        return;
    }
    uint64_t end = static_cast<uint64_t>(end_at);
    if (end >= ZIP64_LOCATOR_SIZE && zip_get32(data + end - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE) return;
    uint64_t directory_size = zip_get32(data + end + 12);
    uint64_t offset = zip_get32(data + end + 16);
    bool placed = directory_size <= end && offset <= end - directory_size;
    FUZZ_CHECK((opened == ZIP_OK) == placed);
    if (!placed) return;
    FUZZ_CHECK(archive.directory_end == end && archive.directory == end - directory_size &&
               archive.base == end - directory_size - offset);
}

bool Empty(const ManifestFields &f) {
    return SameFields(f, ManifestFields{});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ArchiveFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZipSource source;
    source_from_memory(&source, data, size);

    ZipArchive archive = {};
    ZipStatus opened = zip_open_archive(&source, &archive);
    CheckEndRecord(data, size, opened, archive);
    ZipStatus found = ZIP_DAMAGED;
    ZipEntry entry;
    if (opened == ZIP_OK) {
        FUZZ_CHECK(archive.source == &source);
        FUZZ_CHECK(archive.base <= archive.directory && archive.directory <= archive.directory_end &&
                   archive.directory_end <= size);
        found = zip_find_entry(&archive, kManifest, &entry);
        if (found == ZIP_OK) FUZZ_CHECK(entry.header <= archive.directory);
    }

    ManifestFields fields;
    ManifestResult result = manifest_read(&source, &fields);
    if (opened != ZIP_OK || (found != ZIP_OK && found != ZIP_NOT_FOUND)) {
        FUZZ_CHECK(result == MANIFEST_NOT_ZIP);
    } else if (found == ZIP_NOT_FOUND) {
        FUZZ_CHECK(result == MANIFEST_READ);
    } else {
        FUZZ_CHECK(result != MANIFEST_NOT_ZIP);
    }
    if (result != MANIFEST_READ) FUZZ_CHECK(Empty(fields));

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
        ManifestFields direct;
        bool parsed = manifest_parse_main(text, main_length, &direct);
        FUZZ_CHECK(result == (parsed ? MANIFEST_READ : MANIFEST_UNREADABLE));
        FUZZ_CHECK(SameFields(fields, direct));
        manifest_release(&direct);
        free(whole);
    }

    // The exported functions over a file give the same answer, and write nothing beyond the summary's five
    // fields.
    ArchiveFile().Write(data, size);
    struct {
        ManifestSummary summary;
        unsigned char guard[32];
    } from_file;
    memset(&from_file, 0xa5, sizeof from_file);
    int file_result = STROV_ParseManifest(ArchiveFile().path(), &from_file.summary);
    FUZZ_CHECK(file_result == result);
    FUZZ_CHECK(SameSummary(fields.summary, from_file.summary));
    for (unsigned char byte : from_file.guard) FUZZ_CHECK(byte == 0xa5);
    ManifestModuleAttributes modules;
    FUZZ_CHECK(STROV_ManifestModuleAttributes(&modules) == (result == MANIFEST_READ ? 0 : -1));
    FUZZ_CHECK(SameModules(fields.modules, modules));
    ManifestAgentAttributes agent;
    FUZZ_CHECK(STROV_ManifestAgentAttributes(&agent) == (result == MANIFEST_READ ? 0 : -1));
    FUZZ_CHECK(SameAgent(fields.agent, agent));
    STROV_FreeManifest();
    manifest_release(&fields);
    return 0;
}

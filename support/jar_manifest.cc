/*
 * Reads the main section of a JAR's manifest and keeps the parsed texts in file-level state for
 * the STROV_ accessors. manifest_read opens the archive, finds META-INF/MANIFEST.MF, inflates it
 * only as far as the main section's end through read_main_section and parses that much with
 * manifest_parse_main. STROV_ParseManifest frees the previous parse first, so each call replaces
 * the held fields; the module and agent accessors copy records out of that held state and fail
 * unless the last parse succeeded.
 */
#include "jar_manifest.h"

#include <stdlib.h>

#include "manifest_parse.h"
#include "zip_entry.h"

static const char manifest_name[] = "META-INF/MANIFEST.MF";

// Buffer size to start with, and the most asked of entry_read at once.
enum : size_t { FIRST_CAPACITY = 8 * 1024, READ_CHUNK = 4 * 1024 };

// Inflates the entry until its main section is complete. Returns the text (free it), null when the entry
// is damaged or its main section is longer than the bound.
static char *read_main_section(const ZipArchive *archive, const ZipEntry *entry, size_t *main_length) {
    EntryReader reader;
    ZipStatus status = entry_open(&reader, archive, entry);
    // The buffer never grows past the smaller of the entry's declared size and
    // STROV_MANIFEST_MAIN_LIMIT.
    size_t limit = entry->size < STROV_MANIFEST_MAIN_LIMIT ? static_cast<size_t>(entry->size)
                                                           : STROV_MANIFEST_MAIN_LIMIT;
    // A 3000-byte entry gets 3000 bytes at once; a larger one starts at 8192.
    size_t capacity = limit < FIRST_CAPACITY ? limit : FIRST_CAPACITY;
    char *text = status == ZIP_OK ? static_cast<char *>(malloc(capacity + 1)) : nullptr;
    size_t used = 0;
    MainSectionScan scan = {};
    while (text != nullptr) {
        // Doubles until the limit: with a limit of 20000, 8192 grows to 16384, then to 20000
        // because 16384 is not below 10000.
        if (used == capacity && capacity < limit) {
            size_t larger = capacity < limit / 2 ? capacity * 2 : limit;
            char *grown = static_cast<char *>(realloc(text, larger + 1));
            if (grown == nullptr) break;
            text = grown;
            capacity = larger;
        }
        size_t chunk = capacity - used < READ_CHUNK ? capacity - used : READ_CHUNK;
        size_t produced = 0;
        if (entry_read(&reader, text + used, chunk, &produced) != ZIP_OK) break;
        used += produced;
        // The same scan is passed each time so the search resumes at the unfinished line;
        // reader.finished lets a section with no empty line end at the entry's end.
        if (manifest_main_end(&scan, text, used, reader.finished, main_length)) {
            entry_close(&reader);
            return text;
        }
        // Reached when the bound is STROV_MANIFEST_MAIN_LIMIT and its bytes hold no empty line.
        if (used == limit) break;  // no end of the main section within the bound
    }
    entry_close(&reader);
    free(text);
    return nullptr;
}

ManifestResult manifest_read(const ZipSource *source, ManifestFields *fields) {
    *fields = ManifestFields{};
    ZipArchive archive;
    if (zip_open_archive(source, &archive) != ZIP_OK) return MANIFEST_NOT_ZIP;
    ZipEntry entry;
    ZipStatus status = zip_find_entry(&archive, manifest_name, &entry);
    // fields were zeroed above, so an archive without a manifest reads as all nulls.
    if (status == ZIP_NOT_FOUND) return MANIFEST_READ;
    if (status != ZIP_OK) return MANIFEST_NOT_ZIP;
    size_t main_length = 0;
    char *text = read_main_section(&archive, &entry, &main_length);
    if (text == nullptr) return MANIFEST_UNREADABLE;
    // Only the main section's bytes are parsed, not what was inflated past it.
    bool parsed = manifest_parse_main(text, main_length, fields);
    free(text);
    return parsed ? MANIFEST_READ : MANIFEST_UNREADABLE;
}

// The texts of the last STROV_ParseManifest, owned here until STROV_FreeManifest, and whether that parse filled
// them.
static ManifestFields held;
static bool held_read;

int STROV_ParseManifest(const char *jarPath, ManifestSummary *summary) {
    // Frees the previous parse before anything else, so a failing call leaves no stale texts
    // behind.
    STROV_FreeManifest();
    // The caller's record is the contract's five fields: nothing is written beyond them.
    if (summary != nullptr) *summary = ManifestSummary{};
    // -1 is kept apart from the ManifestResult values 0 to 2.
    if (jarPath == nullptr || summary == nullptr) return -1;
    ZipSource source;
    int fd = source_open_file(&source, jarPath);
    if (fd < 0) return -1;
    ManifestResult result = manifest_read(&source, &held);
    source_close_file(fd);
    // On any failure held is all nulls, so the copied summary is empty.
    held_read = result == MANIFEST_READ;
    *summary = held.summary;
    return result;
}

// Fills the record only when the last parse succeeded, otherwise zeroes it and returns -1.
int STROV_ManifestModuleAttributes(ManifestModuleAttributes *attributes) {
    if (attributes == nullptr) return -1;
    *attributes = held_read ? held.modules : ManifestModuleAttributes{};
    return held_read ? 0 : -1;
}

int STROV_ManifestAgentAttributes(ManifestAgentAttributes *attributes) {
    if (attributes == nullptr) return -1;
    *attributes = held_read ? held.agent : ManifestAgentAttributes{};
    return held_read ? 0 : -1;
}

// manifest_release leaves held zeroed, so a later call passes it only null pointers.
void STROV_FreeManifest(void) {
    manifest_release(&held);
    held_read = false;
}

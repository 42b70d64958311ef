// The launcher support library, libstrov.so: memory, JAR manifest reading, version strings and JAR entry
// extraction. This header is its manual. The library never prints and never ends the process (except for
// STROV_MemAlloc when memory is exhausted, see there). All texts are NUL-terminated byte strings in the
// platform's native encoding; the library keeps no pointer to a text passed in once a call returns.
#pragma once

#include <stddef.h>

extern "C" {

// What the manifest of a JAR file says. The caller provides the record, STROV_ParseManifest fills it; the
// texts belong to the library and stay valid until STROV_FreeManifest.
struct ManifestSummary {
    char *libraryText;             // "Manifest-Version", or null
    char *mainClass;               // "Main-Class", or null
    char *orvaVersion;             // "ORVA-Version": the runtime version specification the JAR requires, or null
    unsigned char orvaRestrictSearch;  // 1 when "ORVA-Restrict-Search" is "true" in any case, else 0
    char *splashImage;             // "SplashScreen-Image": the JAR entry holding the splash image, or null
};

// Returns a block of at least `size` bytes (a valid block also for 0). Never returns null: when memory is
// exhausted the process is aborted, since no caller can go on without the block.
void *STROV_MemAlloc(size_t size);

// Releases a block from STROV_MemAlloc, STROV_StringDup or STROV_JarUnpackFile. Null is accepted and ignored.
void STROV_MemFree(void *block);

// Returns a new copy of `text`, owned by the caller. Never returns null (see STROV_MemAlloc).
char *STROV_StringDup(const char *text);

// Reads the main section of the manifest META-INF/MANIFEST.MF of the JAR file at `jarPath` into `summary`.
// Returns 0 when the record is filled, -1 when the file cannot be opened, and another non-zero value when the
// file is not a readable JAR (the record is then left without texts).
int STROV_ParseManifest(const char *jarPath, ManifestSummary *summary);

// Releases the texts left by the last STROV_ParseManifest. Harmless without a preceding parse.
void STROV_FreeManifest(void);

// Nonzero when `spec` is a well-formed version specification.
int STROV_ValidVersionString(const char *spec);

// Nonzero when the release identifier `release` satisfies the version specification `spec`.
int STROV_AcceptableRelease(const char *release, const char *spec);

// Positive when release `a` is later than release `b`, zero when they rank equal, negative when `a` is earlier.
int STROV_ExactVersionId(const char *a, const char *b);

// Extracts the entry `entryName` of the JAR file `jarPath`. Returns the entry's bytes in a new block owned by
// the caller (release it with STROV_MemFree) and stores their count in `*size`; returns null when the entry
// cannot be produced (no such file or entry, a damaged archive, a null name, or an entry too large).
void *STROV_JarUnpackFile(const char *jarPath, const char *entryName, int *size);

}  // extern "C"

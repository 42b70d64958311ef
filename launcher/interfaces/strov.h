// The launcher support library, libstrov.so: memory, JAR manifest reading, version strings and JAR entry
// extraction. This header is its manual. The library never prints and never ends the process (except for
// STROV_MemAlloc when memory is exhausted, see there). All texts are NUL-terminated byte strings in the
// platform's native encoding; the library keeps no pointer to a text passed in once a call returns.
#pragma once

#include <stddef.h>

extern "C" {

// What the manifest of a JAR file says. The caller provides the record, STROV_ParseManifest fills it; the
// texts belong to the library and stay valid until STROV_FreeManifest. The five fields, their order and their types
// are fixed: programs built against the library provide a record of exactly this size, so whatever else a manifest
// gives comes through a function and a record of its own.
struct ManifestSummary {
    char *libraryText;             // "Manifest-Version", or null
    char *mainClass;               // "Main-Class", or null
    char *orvaVersion;             // "ORVA-Version": the runtime version specification the JAR requires, or null
    unsigned char orvaRestrictSearch;  // 1 when "ORVA-Restrict-Search" is "true" in any case, else 0
    char *splashImage;             // "SplashScreen-Image": the JAR entry holding the splash image, or null
};

// The module attributes of an executable JAR's manifest, as written (continuation lines joined), or null.
// STROV_ManifestModuleAttributes fills it; the texts belong to the library like those of ManifestSummary.
struct ManifestModuleAttributes {
    char *addOpens;                // "Add-Opens": <module>/<package> entries separated by blanks
    char *addExports;              // "Add-Exports": likewise
    char *enableNativeAccess;      // "Enable-Native-Access": "ALL-UNNAMED"
    char *launcherAgentClass;      // "Launcher-Agent-Class": the class whose agentmain runs before the main method
};

// What the manifest asks for its launcher agent beyond the agent's class, as written (continuation lines joined),
// or null. STROV_ManifestAgentAttributes fills it; the texts belong to the library like those of ManifestSummary.
struct ManifestAgentAttributes {
    char *bootClassPath;             // "Boot-Class-Path": paths for the bootstrap class loader, separated by spaces
    char *canRedefineClasses;        // "Can-Redefine-Classes": "true" or "false"
    char *canRetransformClasses;     // "Can-Retransform-Classes": likewise
    char *canSetNativeMethodPrefix;  // "Can-Set-Native-Method-Prefix": likewise
};

// Returns a block of at least `size` bytes (a valid block also for 0). Never returns null: when memory is
// exhausted the process is aborted, since no caller can go on without the block.
void *STROV_MemAlloc(size_t size);

// Releases a block from STROV_MemAlloc, STROV_StringDup or STROV_JarUnpackFile. Null is accepted and ignored.
void STROV_MemFree(void *block);

// Returns a new copy of `text`, owned by the caller. Never returns null (see STROV_MemAlloc).
char *STROV_StringDup(const char *text);

// The longest main section of a manifest that STROV_ParseManifest reads, the empty line that ends it
// included: 1 MiB.
constexpr size_t STROV_MANIFEST_MAIN_LIMIT = size_t{1} << 20;

// Reads the main section of the manifest META-INF/MANIFEST.MF of the JAR file at `jarPath` into `summary`.
// Returns 0 when the record is filled, -1 when the file cannot be opened, and another non-zero value when the
// file is not a readable JAR (the record is then left without texts): 1 when it is no readable ZIP archive
// (no end record, or a damaged central directory), 2 when its manifest entry cannot be read (damaged,
// encrypted, compressed other than stored or deflated) or its main section is malformed or longer than
// STROV_MANIFEST_MAIN_LIMIT. A null `jarPath` or `summary` counts as a file that cannot be opened.
//
// A JAR without a manifest is still readable: the result is 0 with every field null (restrict-search 0).
// The entry is looked up by its exact name, the first of that name if there are several; bytes in front of
// the archive (a script, say) are allowed. Lines end with CR LF, LF or CR, and a last line without one
// counts too. The main section ends at the first empty line, and the entry is inflated only that far: its
// CRC-32 is checked only when that is its end. An attribute is "Name: value", the name compared without
// regard to ASCII case and the value starting after the colon and one space (a missing space is tolerated,
// further spaces belong to the value); a line that begins with a space continues the value above it,
// without that one space. A line with no colon, an empty name, or a continuation line with no attribute
// above makes the main section malformed. Unknown attributes are ignored; when one repeats, the last counts.
// Each parse first releases the texts of the previous one, as STROV_FreeManifest does; since the texts are
// held in the library, calls from several threads at once must be kept apart by the caller.
int STROV_ParseManifest(const char *jarPath, ManifestSummary *summary);

// Fills `attributes` with the module attributes of the manifest that the last STROV_ParseManifest read, so that
// the JAR is read once for both records. Returns 0 when that parse returned 0 (a JAR without a manifest, or
// without these attributes, gives nulls); returns -1 with every field null when there was no parse since the last
// STROV_FreeManifest or the parse failed, and -1 for a null `attributes`. The texts belong to the library and
// stay valid until STROV_FreeManifest or the next STROV_ParseManifest.
int STROV_ManifestModuleAttributes(ManifestModuleAttributes *attributes);

// Fills `attributes` with the launcher agent's attributes of the manifest that the last STROV_ParseManifest read,
// as STROV_ManifestModuleAttributes does for the module attributes, with the same results.
int STROV_ManifestAgentAttributes(ManifestAgentAttributes *attributes);

// Releases the texts left by the last STROV_ParseManifest, those of every record. Harmless without a preceding
// parse, and twice.
void STROV_FreeManifest(void);

// Release identifiers and version specifications.
//
// A release identifier is one or more pieces of ASCII letters and digits separated by '.', '-' or '_', such
// as 4.2.0_03-b11 (pieces 4, 2, 0, 03 and b11). Two releases compare piece by piece: numerically when both
// pieces are all digits (of any length), otherwise as ASCII text in strcmp order; a missing piece counts as
// "0", so 1.2 ranks equal to 1.2.0 and before 1.2.b. The separators do not take part.
//
// A version specification is one or more alternatives separated by single spaces; an alternative is one or
// more simple specifications joined by '&', all of which must hold. A simple specification is a release
// identifier, which the release must rank equal to; or one followed by '*', whose pieces the release must
// begin with (1.2* takes 1.2, 1.2.7 and 1.02.b, not 1.20); or one followed by '+', which the release must
// equal or come after. Example: "1.4.2+&1.4* 1.6+" takes 1.4.2 to 1.4.x and anything from 1.6 on.

// Nonzero when `spec` is a well-formed version specification; 0 for null.
int STROV_ValidVersionString(const char *spec);

// Nonzero when `release` is a release identifier, `spec` is a well-formed specification and some alternative
// of it holds for the release; 0 otherwise, also for null texts.
int STROV_AcceptableRelease(const char *release, const char *spec);

// Positive when release `a` is later than release `b`, zero when they rank equal, negative when `a` is earlier.
// Texts that are not release identifiers are compared by the same rule, their pieces cut at '.', '-' and '_';
// null counts as the empty text.
int STROV_ExactVersionId(const char *a, const char *b);

// The largest entry STROV_JarUnpackFile extracts: 64 MiB.
constexpr size_t STROV_UNPACK_LIMIT = size_t{64} << 20;

// Extracts the entry `entryName` of the JAR file `jarPath`. Returns the entry's bytes in a new block owned by
// the caller (release it with STROV_MemFree) and stores their count in `*size`; returns null when the entry
// cannot be produced (no such file or entry, a damaged archive, a null argument, or an entry whose declared
// size exceeds STROV_UNPACK_LIMIT), with `*size` set to 0 when `size` is not null. An empty entry gives a
// valid block and a size of 0. The name is compared byte for byte; entries may be stored or deflated, and the
// size and CRC-32 of the result are checked, so a deflate stream that runs past its declared size fails.
void *STROV_JarUnpackFile(const char *jarPath, const char *entryName, int *size);

}  // extern "C"

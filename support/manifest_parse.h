// The main section of a JAR manifest, read from a buffer.
//
// Lines end with CR LF, LF or CR. The main section runs up to the first empty line (or the end of the text).
// Each attribute is "Name: value": the name up to the first colon, the value after the colon and one space
// (a missing space is tolerated; any further space belongs to the value). A line that begins with a space
// continues the value above it: that one space is dropped and the rest appended. Names are compared without
// regard to ASCII case; unknown attributes are ignored; when an attribute repeats, the last one counts.
// A last line without a line end still counts.
#pragma once

#include <stddef.h>

#include "strov.h"

// Progress of manifest_main_end over a text that grows; start with a zeroed one.
struct MainSectionScan {
    size_t line_start;  // the first line not yet known to be complete
    size_t searched;    // bytes before this offset hold no line end of that line
};

// Looks for the end of the main section in text[0..length), which extends the text of the last call with the
// same scan. Returns true once the end is known, with the length of the main section (without the empty
// line) in *main_length: at its empty line, or at `length` when `complete` says no more bytes will come.
bool manifest_main_end(MainSectionScan *scan, const char *text, size_t length, bool complete,
                       size_t *main_length);

// What the library reads from a main section: the callers' summary of fixed layout, and the module attributes
// and the launcher agent's in records of their own.
struct ManifestFields {
    ManifestSummary summary;
    ManifestModuleAttributes modules;
    ManifestAgentAttributes agent;
};

// Fills *fields from the main section at the start of text[0..length), with new texts (STROV_MemAlloc)
// that manifest_release frees. Returns false, leaving no texts, when a line of the main section is no
// attribute: no colon, an empty name, or a continuation line with no attribute to continue.
bool manifest_parse_main(const char *text, size_t length, ManifestFields *fields);

// Frees the texts of *fields and clears it.
void manifest_release(ManifestFields *fields);

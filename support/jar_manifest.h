// The manifest of a JAR: its main section read from the archive's META-INF/MANIFEST.MF.
#pragma once

#include "manifest_parse.h"
#include "strov.h"
#include "zip_source.h"

enum ManifestResult {
    MANIFEST_READ = 0,        // filled; also for an archive without a manifest, whose fields are all null
    MANIFEST_NOT_ZIP = 1,     // no readable ZIP archive: no end record, or a damaged central directory
    MANIFEST_UNREADABLE = 2,  // the manifest entry cannot be read or its main section is malformed or too long
};

// Fills *fields (texts to free with manifest_release) from the archive in `source`. The entry is inflated
// only up to the end of the main section, which may be at most STROV_MANIFEST_MAIN_LIMIT bytes long.
ManifestResult manifest_read(const ZipSource *source, ManifestFields *fields);

// Extracting one entry of a JAR whole.
#pragma once

#include <stddef.h>

#include "zip_source.h"

// Returns the bytes of the entry `name` of the archive in `source` in a new block (free it; a valid block
// also for an empty entry) and stores their count in *size. Returns null when the entry is missing, damaged,
// unsupported or larger than `limit` bytes; nothing is allocated for an entry whose declared size is too
// large, and nothing is inflated past the declared size.
unsigned char *jar_unpack(const ZipSource *source, const char *name, size_t limit, size_t *size);

// zlib, opened the first time an entry is read. Most launches read no JAR at all, and the library would cost
// every one of them its loading time (twice when the launcher executes itself again).
#pragma once

#include <zlib.h>

struct ZlibFunctions {
    uLong (*crc32)(uLong crc, const Bytef *buf, uInt len);
    int (*inflateInit2_)(z_streamp strm, int windowBits, const char *version, int stream_size);
    int (*inflate)(z_streamp strm, int flush);
    int (*inflateEnd)(z_streamp strm);
};

// zlib's functions, or null when the library cannot be opened or lacks one of them.
const ZlibFunctions *zlib_functions(void);

// Record layouts of the ZIP format, as far as this library reads them, and little-endian field access.
#pragma once

#include <stdint.h>

enum : uint32_t {
    ZIP_LOCAL_SIGNATURE = 0x04034b50,
    ZIP_CENTRAL_SIGNATURE = 0x02014b50,
    ZIP_END_SIGNATURE = 0x06054b50,
    ZIP64_END_SIGNATURE = 0x06064b50,
    ZIP64_LOCATOR_SIGNATURE = 0x07064b50,
};

// Fixed sizes of the records (without their variable-length parts).
enum : uint32_t {
    ZIP_LOCAL_SIZE = 30,
    ZIP_CENTRAL_SIZE = 46,
    ZIP_END_SIZE = 22,
    ZIP64_END_SIZE = 56,
    ZIP64_LOCATOR_SIZE = 20,
};

// The end record may be followed by a comment of up to 65,535 bytes, so it starts within this many bytes
// of the end of the archive.
constexpr uint32_t ZIP_END_SEARCH = ZIP_END_SIZE + 0xffff;

constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr uint32_t ZIP_SATURATED32 = 0xffffffff;  // "see the ZIP64 record or extra field"

enum : uint16_t { ZIP_FLAG_ENCRYPTED = 1u << 0 };
enum : uint16_t { ZIP_STORED = 0, ZIP_DEFLATED = 8 };

inline uint16_t zip_get16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t zip_get32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t zip_get64(const unsigned char *p) {
    return static_cast<uint64_t>(zip_get32(p)) | static_cast<uint64_t>(zip_get32(p + 4)) << 32;
}

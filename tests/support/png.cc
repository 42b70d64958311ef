/*
 * Produces the bytes of a single-colour PNG image in memory. SolidPng builds the raw rows,
 * compresses them with zlib, and wraps them in the signature plus IHDR, IDAT and IEND chunks
 * through Chunk. Chunk relies on Put32 for the big-endian numbers the format requires.
 */
#include "png.h"

#include <zlib.h>

#include <stdexcept>

namespace test_support {

namespace {

void Put32(std::string* out, uint32_t value) {
  // Writes the most significant byte first, as PNG stores every 32-bit number.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

void Chunk(std::string* out, const char* type, const std::string& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out->append(typed);
  // The CRC covers the four type bytes and the data but not the length field, which is why it is
  // computed over typed.
  Put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

}  // namespace

std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  std::string header;
  Put32(&header, width);
  Put32(&header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits per channel, RGB, no interlace
  std::string rows;
  // Each row is a filter-type byte followed by three bytes per pixel, so a 2 x 1 image gives 1 + 6
  // = 7 raw bytes.
  for (int y = 0; y < height; y++) {
    rows.push_back('\0');  // no filter
    for (int x = 0; x < width; x++) rows += {static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue)};
  }
  uLongf size = compressBound(rows.size());
  std::string packed(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
               rows.size()) != Z_OK)
    throw std::runtime_error("compress failed");
  // compress reports the real compressed length through size, shorter than compressBound's worst
  // case.
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(&png, "IHDR", header);
  Chunk(&png, "IDAT", packed);
  Chunk(&png, "IEND", "");
  return png;
}

}  // namespace test_support

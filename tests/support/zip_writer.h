// Test helpers: a small ZIP writer for building JARs (also odd and damaged ones), and a temporary folder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace strov_test {

enum : uint16_t { kStored = 0, kDeflated = 8 };

// Values of a central header that can move to a ZIP64 extra field.
enum : unsigned { kZip64Size = 1, kZip64Compressed = 2, kZip64Offset = 4, kZip64All = 7 };

struct EntryOptions {
    uint16_t method = kDeflated;
    bool descriptor = false;               // general-purpose bit 3: sizes and CRC after the data
    bool zip64 = false;                    // ZIP64 extra fields even where the values would fit
    unsigned zip64_fields = kZip64All;     // with `zip64`: the values that go to the ZIP64 extra field
    uint16_t flags = 0;                    // more general-purpose bits, e.g. 1 for "encrypted"
    std::optional<uint64_t> declared_size; // a size to state instead of the true one
    std::optional<uint32_t> declared_crc;  // a CRC-32 to state instead of the true one

    EntryOptions &with_descriptor() { descriptor = true; return *this; }
    EntryOptions &with_zip64(bool on = true) { zip64 = on; return *this; }
    EntryOptions &with_zip64_fields(unsigned fields) { zip64 = true; zip64_fields = fields; return *this; }
    EntryOptions &with_flags(uint16_t bits) { flags = bits; return *this; }
    EntryOptions &declaring_size(uint64_t size) { declared_size = size; return *this; }
    EntryOptions &declaring_crc(uint32_t crc) { declared_crc = crc; return *this; }
};

inline EntryOptions Stored() { EntryOptions options; options.method = kStored; return options; }
inline EntryOptions Deflated() { return EntryOptions{}; }

struct ArchiveOptions {
    std::string comment;
    bool zip64 = false;                    // ZIP64 end records even where the classic one would do
    bool count_modulo = false;             // without ZIP64, store entry counts modulo 65,536 as old writers did

    ArchiveOptions &with_comment(const std::string &text) { comment = text; return *this; }
    ArchiveOptions &with_zip64(bool on = true) { zip64 = on; return *this; }
    ArchiveOptions &counting_modulo(bool on = true) { count_modulo = on; return *this; }
};

// Where the writer put each record, for tests that damage them.
struct Layout {
    std::vector<uint64_t> local;           // local headers, in the order the entries were added
    std::vector<uint64_t> central;         // central headers, same order
    uint64_t directory = 0;
    uint64_t zip64_end = 0;                // 0 when there are no ZIP64 end records
    uint64_t locator = 0;
    uint64_t end = 0;
};

// Builds an archive in memory. Entry data can be followed by a hole (skip), which only a file can hold:
// such an archive is written with write_to.
class ZipWriter {
public:
    void add(const std::string &name, const std::string &data, const EntryOptions &options = Deflated());
    void skip(uint64_t bytes);             // bytes that no entry refers to, left as a hole
    void finish(const ArchiveOptions &options = ArchiveOptions());

    const Layout &layout() const { return layout_; }
    std::string bytes() const;             // the whole archive; only without holes
    void write_to(const std::string &path) const;

private:
    struct Central {
        std::string name;
        uint16_t flags, method;
        uint32_t crc;
        uint64_t compressed_size, size, offset;
        unsigned zip64_fields;             // the values held in the ZIP64 extra field, 0 for none
    };
    struct Segment {
        uint64_t offset;
        std::string bytes;
    };
    uint64_t position() const;
    void append(const std::string &bytes);

    std::vector<Segment> segments_{Segment{0, {}}};
    std::vector<Central> entries_;
    Layout layout_;
};

std::string deflate_raw(const std::string &data, int level = 6);
uint32_t crc_of(const std::string &data);

void put16(std::string &out, uint64_t value);
void put32(std::string &out, uint64_t value);
void put64(std::string &out, uint64_t value);
void set16(std::string &bytes, uint64_t at, uint64_t value);
void set32(std::string &bytes, uint64_t at, uint64_t value);
void set64(std::string &bytes, uint64_t at, uint64_t value);

// Convenience: an archive holding META-INF/MANIFEST.MF with `manifest`, then the given other entries.
std::string jar_with_manifest(const std::string &manifest, const EntryOptions &options = Deflated());

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string write(const std::string &name, const std::string &bytes) const;

private:
    std::string path_;
};

}  // namespace strov_test

namespace test_support {

// A JAR at `path` whose manifest names the splash entry `named`, holding `image` as "img/s.png"; returns the path.
inline std::string SplashJar(const std::string &path, const std::string &named, const std::string &image) {
    strov_test::ZipWriter jar;
    jar.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nSplashScreen-Image: " + named + "\n\n");
    jar.add("img/s.png", image);
    jar.finish();
    jar.write_to(path);
    return path;
}

}  // namespace test_support

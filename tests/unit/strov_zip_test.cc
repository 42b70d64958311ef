// Reading archives from memory: kinds of entries, end records, many entries, damaged archives, and how
// much of an archive the manifest reader touches.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

#include "jar_manifest.h"
#include "jar_unpack.h"
#include "manifest_parse.h"
#include "zip_writer.h"
#include "zip_directory.h"

namespace {

using namespace strov_test;

const char kManifestName[] = "META-INF/MANIFEST.MF";
// CRLF line endings, with the empty line that ends the main section.
const char kManifest[] = "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\nSplashScreen-Image: img/s.png\r\n\r\n";

ZipSource MemorySource(const std::string &zip) {
    ZipSource source;
    source_from_memory(&source, zip.data(), zip.size());
    return source;
}

// The manifest reader's result and main class ("(null)" when absent).
struct Manifest {
    ManifestResult result;
    std::string main_class;
};

// The main class is copied into a std::string before manifest_release, so the returned Manifest
// holds nothing from fields.
Manifest ReadManifest(const std::string &zip) {
    ZipSource source = MemorySource(zip);
    ManifestFields fields{};
    ManifestResult result = manifest_read(&source, &fields);
    Manifest manifest{result, fields.summary.mainClass ? fields.summary.mainClass : "(null)"};
    // After a failed read, fields must hold no main class.
    if (result != MANIFEST_READ) {
        EXPECT_EQ(fields.summary.mainClass, nullptr) << "a failed read leaves no texts";
    }
    manifest_release(&fields);
    return manifest;
}

// The block comes back with the caller owning it and is freed here. A null block is the only
// failure signal. The empty payload in ComeBackAsWritten expects a value, so an empty entry yields
// a non-null block of size 0.
std::optional<std::string> Unpack(const std::string &zip, const char *name, size_t limit = STROV_UNPACK_LIMIT) {
    ZipSource source = MemorySource(zip);
    size_t size = 0;
    unsigned char *block = jar_unpack(&source, name, limit, &size);
    if (block == nullptr) return std::nullopt;
    // The string is built with an explicit size, so zero bytes in the payload are kept.
    std::string data(reinterpret_cast<char *>(block), size);
    free(block);
    return data;
}

// The bytes are the same for the same seed, so failures can be reproduced. Each byte is the low 8
// bits of one mt19937 draw, which deflate barely shrinks.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// Two lowercase digits per byte, high half first; for example, byte 0xa5 becomes "a5".
std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// The piece is appended until the text reaches size and then cut; for example, Repeated("abc", 7)
// gives "abcabca", and a size of 0 gives "".
std::string Repeated(const std::string &piece, size_t size) {
    std::string text;
    while (text.size() < size) text += piece;
    text.resize(size);
    return text;
}

// Every kind of entry the reader supports comes back as written, as a payload and as a manifest.

struct EntryKind {
    const char *what;
    EntryOptions options;
};

// The ZIP64 variants write extra fields holding different subsets of size, compressed size and
// offset, so the reader must take each value only when its field is present.
const EntryKind kEntryKinds[] = {
    {"stored", Stored()},
    {"deflated", Deflated()},
    {"stored with a data descriptor", Stored().with_descriptor()},
    {"deflated with a data descriptor", Deflated().with_descriptor()},
    {"stored with ZIP64 extra fields", Stored().with_zip64()},
    {"deflated with ZIP64 extra fields and a descriptor", Deflated().with_descriptor().with_zip64()},
    {"ZIP64 extra field with the size only", Deflated().with_zip64_fields(kZip64Size)},
    {"ZIP64 extra field with the compressed size only", Deflated().with_zip64_fields(kZip64Compressed)},
    {"ZIP64 extra field with the offset only", Deflated().with_zip64_fields(kZip64Offset)},
    {"ZIP64 extra field with the sizes", Stored().with_zip64_fields(kZip64Size | kZip64Compressed)},
    {"ZIP64 extra field with the compressed size and offset",
     Deflated().with_zip64_fields(kZip64Compressed | kZip64Offset)},
};

// googletest prints parameters through PrintTo, so a failure names the kind instead of dumping the
// options' bytes.
void PrintTo(const EntryKind &kind, std::ostream *out) { *out << kind.what; }

class EntryKinds : public testing::TestWithParam<EntryKind> {};

TEST_P(EntryKinds, ComeBackAsWritten) {
    const EntryOptions &options = GetParam().options;
    // The payloads cover empty and one-byte data, about 1.1 MB of repeated text, 70000 random
    // bytes, and random bytes followed by a long run of zeros.
    const std::string payloads[] = {
        "", "x", Repeated("class data ", 100000), RandomBytes(70000, 1), RandomBytes(40000, 2) + std::string(90000, 0),
    };
    for (const std::string &payload : payloads) {
        ZipWriter writer;
        // The entries written before and after the payload make the reader find the right entry by
        // name and stop at its end.
        writer.add("before", "something", options);
        writer.add("payload.bin", payload, options);
        writer.add("after", "", options);
        writer.finish();
        std::optional<std::string> data = Unpack(writer.bytes(), "payload.bin");
        ASSERT_TRUE(data.has_value()) << payload.size() << " bytes";
        // EXPECT_TRUE keeps a failure message short, where EXPECT_EQ would print both payloads of
        // up to a megabyte.
        EXPECT_TRUE(*data == payload) << payload.size() << " bytes";
    }
    Manifest manifest = ReadManifest(jar_with_manifest(kManifest, options));
    EXPECT_EQ(manifest.result, MANIFEST_READ);
    EXPECT_EQ(manifest.main_class, "app.Main");
}

// googletest allows only letters, digits and underscores in parameter names, so the name comes
// from the index and not from the description.
INSTANTIATE_TEST_SUITE_P(Kinds, EntryKinds, testing::ValuesIn(kEntryKinds),
                         [](const auto &p) { return "kind" + std::to_string(p.index); });

// The end record: comments, ZIP64 end records, bytes in front of the archive.

struct EndLayout {
    const char *what;
    std::string prefix;
    ArchiveOptions options;
};

// The 65535-byte comment is the longest that the 16-bit length allows. The next two comments each
// hold an end signature that is not the real record: in the second, the embedded record claims an
// empty comment and so ends four bytes before the file does. With a prefix, the offsets the writer
// recorded no longer match positions in the file, yet both readers must still find the entries.
const EndLayout kEndLayouts[] = {
    {"plain", "", ArchiveOptions()},
    {"one-byte comment", "", ArchiveOptions().with_comment("c")},
    {"longest comment", "", ArchiveOptions().with_comment(Repeated("comment ", 65535))},
    {"comment holding an end signature", "", ArchiveOptions().with_comment(std::string("PK\x05\x06", 4) + std::string(30, '\x01'))},
    {"comment holding an end record that ends before the comment does", "",
     ArchiveOptions().with_comment(std::string("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22) + "more")},
    {"ZIP64 end records", "", ArchiveOptions().with_zip64()},
    {"ZIP64 end records and a long comment", "", ArchiveOptions().with_comment(Repeated("z", 60000)).with_zip64()},
    {"script in front", "#!/bin/sh\nexec run \"$0\"\n", ArchiveOptions()},
    {"script in front, ZIP64", "#!/bin/sh\nexec run \"$0\"\n", ArchiveOptions().with_zip64()},
    {"script in front, comment", std::string(5000, '#'), ArchiveOptions().with_comment("note")},
};

void PrintTo(const EndLayout &layout, std::ostream *out) { *out << layout.what; }

class EndLayouts : public testing::TestWithParam<EndLayout> {};

TEST_P(EndLayouts, LeadToTheEntries) {
    ZipWriter writer;
    writer.add("META-INF/MANIFEST.MF", kManifest);
    writer.add("data", "payload");
    writer.finish(GetParam().options);
    // The prefix is added after finish(), so nothing in the archive accounts for it.
    std::string zip = GetParam().prefix + writer.bytes();
    Manifest manifest = ReadManifest(zip);
    EXPECT_EQ(manifest.result, MANIFEST_READ);
    EXPECT_EQ(manifest.main_class, "app.Main");
    EXPECT_EQ(Unpack(zip, "data"), "payload");
}

INSTANTIATE_TEST_SUITE_P(Layouts, EndLayouts, testing::ValuesIn(kEndLayouts),
                         [](const auto &p) { return "layout" + std::to_string(p.index); });

TEST(EndRecord, IsSoughtOnlyWithinTheLongestCommentFromTheEnd) {
    // An end record followed by more than a maximal comment's worth of bytes is out of reach.
    ZipWriter writer;
    writer.add("META-INF/MANIFEST.MF", kManifest);
    writer.finish();
    std::string zip = writer.bytes();
    // 65535 trailing bytes are exactly a maximal comment, so the end record is still in reach; one
    // byte more puts it out of reach, and the reader reports no archive.
    EXPECT_EQ(ReadManifest(zip + std::string(65535, 'j')).result, MANIFEST_READ);
    EXPECT_EQ(ReadManifest(zip + std::string(65536, 'j')).result, MANIFEST_NOT_ZIP);
}

// 70000 entries exceed what a 16-bit entry count can hold.
TEST(ManyEntries, AreFoundPastTheClassicLimits) {
    const int count = 70000;
    for (bool count_modulo : {false, true}) {
        SCOPED_TRACE(count_modulo ? "classic end record with the count modulo 65,536" : "ZIP64 end records");
        ZipWriter writer;
        for (int i = 0; i < count; i++) writer.add("c/" + std::to_string(i), std::to_string(i), Stored());
        writer.add(kManifestName, kManifest, Stored());
        // With counting_modulo, the classic end record counts 70001 entries as 70001 - 65536 =
        // 4465. The entries past that count must still be found.
        writer.finish(ArchiveOptions().counting_modulo(count_modulo));
        std::string zip = writer.bytes();
        // A zip64_end offset of 0 means the writer wrote no ZIP64 end record, which must be so
        // exactly when the count is written modulo 65,536.
        EXPECT_EQ(writer.layout().zip64_end != 0, !count_modulo);
        EXPECT_EQ(ReadManifest(zip).main_class, "app.Main");
        EXPECT_EQ(Unpack(zip, "c/0"), "0");
        EXPECT_EQ(Unpack(zip, "c/65535"), "65535");
        EXPECT_EQ(Unpack(zip, "c/69999"), "69999");
        // The entries run from "c/0" to "c/69999", so this name is absent.
        EXPECT_EQ(Unpack(zip, "c/70000"), std::nullopt);
    }
}

// None of these names equals kManifestName byte for byte: one differs in case, one has a suffix
// and one a leading slash. The archive therefore has no manifest, and the read still succeeds with
// no main class.
TEST(EntryNames, AreComparedByteForByte) {
    ZipWriter writer;
    writer.add("META-INF/manifest.mf", "Main-Class: lower.Case\n");
    writer.add("META-INF/MANIFEST.MF2", "Main-Class: longer.Name\n");
    writer.add("/META-INF/MANIFEST.MF", "Main-Class: leading.Slash\n");
    writer.add("caf\xc3\xa9.txt", "utf-8 name");
    writer.finish();
    std::string zip = writer.bytes();
    Manifest manifest = ReadManifest(zip);
    EXPECT_EQ(manifest.result, MANIFEST_READ) << "an archive without a manifest is still readable";
    EXPECT_EQ(manifest.main_class, "(null)");
    EXPECT_EQ(Unpack(zip, "caf\xc3\xa9.txt"), "utf-8 name");
    // The names tried are an upper-cased name, a prefix, a name with a trailing space, an empty
    // name and a truncated manifest name. None may match.
    for (const char *name : {"CAF\xc3\xa9.txt", "caf\xc3\xa9", "caf\xc3\xa9.txt ", "", "META-INF/MANIFEST"}) {
        EXPECT_EQ(Unpack(zip, name), std::nullopt) << name;
    }
}

// Both readers take the first of two entries with the same name, in directory order.
TEST(EntryNames, TheFirstOfDuplicatesCounts) {
    ZipWriter writer;
    writer.add(kManifestName, "Main-Class: the.First\n");
    writer.add(kManifestName, "Main-Class: the.Second\n");
    writer.finish();
    EXPECT_EQ(ReadManifest(writer.bytes()).main_class, "the.First");
    EXPECT_EQ(Unpack(writer.bytes(), kManifestName), "Main-Class: the.First\n");
}

TEST(Unpack, RefusesEntriesOverTheLimitWithoutReadingThem) {
    std::string data = Repeated("abc", 1000);
    ZipWriter writer;
    writer.add("at", data);
    writer.add("lying", data, Deflated().declaring_size(1001));
    writer.finish();
    // The limit is inclusive: a 1000-byte entry passes with a limit of 1000 and fails with 999.
    EXPECT_EQ(Unpack(writer.bytes(), "at", 1000), data);
    EXPECT_EQ(Unpack(writer.bytes(), "at", 999), std::nullopt);
    // A declared size over the limit is refused even though the real data would fit.
    EXPECT_EQ(Unpack(writer.bytes(), "lying", 1000), std::nullopt);
}

// "bomb" declares the size and CRC of 1000 zeros, so the first 1000 bytes it inflates agree with
// both; only the excess output can fail it. "bomb+1" declares one byte less than it inflates to,
// which shows the size check is exact even at 16 MiB.
TEST(Unpack, StopsADeflateStreamThatRunsPastItsDeclaredSize) {
    // 16 MiB of zeros deflate to some 16 KiB; declared as 1,000 bytes, the entry must fail.
    std::string bomb(16u << 20, '\0');
    ZipWriter writer;
    writer.add("bomb", bomb, Deflated().declaring_size(1000).declaring_crc(crc_of(std::string(1000, '\0'))));
    writer.add("bomb+1", bomb, Deflated().declaring_size(bomb.size() - 1));
    writer.finish();
    EXPECT_EQ(Unpack(writer.bytes(), "bomb"), std::nullopt);
    EXPECT_EQ(Unpack(writer.bytes(), "bomb+1"), std::nullopt);
}

// Damaged archives: each gives an error result, whichever of the two readers meets it.

struct Damage {
    const char *what;
    bool zip64;   // applied to the archive with ZIP64 records and extra fields
    ManifestResult expected;
    // Changes the undamaged archive in place, at offsets taken from the writer's layout.
    std::function<void(std::string &zip, const Layout &layout)> apply;
};

// The manifest is entry 1, between two other entries; its data starts after its 20-byte name.
constexpr uint64_t kNameLength = sizeof kManifestName - 1;

// Entry 1 is the manifest, so central[1] and local[1] are its two headers. The fixed part of a
// local header is 30 bytes, so a local offset of directory - 29 leaves one byte too few before the
// directory. The manifest text is sizeof kManifest - 1 bytes long, so the "too small" size is 3
// below it and the "too large" one is 4 above. The ZIP64 extra field starts at central[1] + 46 +
// kNameLength, with its length 2 bytes later and its values from 4 bytes in.
const Damage kDamages[] = {
    {"end signature broken", false, MANIFEST_NOT_ZIP, [](std::string &z, const Layout &l) { set32(z, l.end, 0); }},
    {"directory offset past the file", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.end + 16, z.size() + 100); }},
    {"directory size larger than what precedes the end record", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.end + 12, l.end + 1); }},
    {"directory size too small", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.end + 12, l.end - l.directory - 10); }},
    {"directory offset and size pointing at the entries", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.end + 16, l.local[1]); }},
    {"comment length past the end of the file", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.end + 20, 1); }},
    {"central signature broken", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.central[1], 0x02014b51); }},
    {"name length past the directory", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 28, 0xffff); }},
    {"extra length past the directory", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 30, 0xfff0); }},
    {"comment length past the directory", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 32, 300); }},
    {"local header offset past the file", false, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 42, 0x7fffffff); }},
    {"local header offset at the central directory", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 42, l.directory); }},
    {"local header offset just before the central directory", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 42, l.directory - 29); }},
    {"local header offset at another entry", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 42, l.local[0]); }},
    {"local signature broken", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.local[1], 0x04034b55); }},
    {"local name length pushing the data past the directory", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set16(z, l.local[1] + 26, 0xffff); }},
    {"compressed size reaching into the directory", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 20, l.directory - l.local[1]); }},
    {"compressed size too small", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 20, 5); }},
    {"declared size too small", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 24, sizeof kManifest - 4); }},
    {"declared size too large", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set32(z, l.central[1] + 24, sizeof kManifest + 3); }},
    {"CRC wrong", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { z[l.central[1] + 16] ^= 1; }},
    {"unsupported method", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 10, 12); }},
    {"encrypted", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 8, 1); }},
    {"deflated data called stored", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 10, 0); }},
    {"deflate data garbled", false, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) {
         // These are the first 8 bytes of the manifest's deflate data, right after its 30-byte
         // fixed header and 20-byte name.
         for (int i = 0; i < 8; i++) z[l.local[1] + 30 + kNameLength + i] = '\xff';
     }},
    {"ZIP64 locator pointing at itself", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set64(z, l.locator + 8, l.locator); }},
    {"ZIP64 locator pointing at the end record", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set64(z, l.locator + 8, l.end); }},
    {"ZIP64 end signature broken", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.zip64_end, 0); }},
    {"ZIP64 directory offset past the file", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set64(z, l.zip64_end + 48, uint64_t{1} << 62); }},
    {"ZIP64 directory size past the file", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set64(z, l.zip64_end + 40, ~uint64_t{0}); }},
    {"ZIP64 archive on several disks", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set32(z, l.locator + 16, 3); }},
    {"ZIP64 extra field missing", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 46 + kNameLength, 0x5455); }},
    {"ZIP64 extra field too short", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 46 + kNameLength + 2, 16); }},
    {"ZIP64 extra field longer than the extra data", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set16(z, l.central[1] + 46 + kNameLength + 2, 40); }},
    {"ZIP64 offset past the file", true, MANIFEST_NOT_ZIP,
     [](std::string &z, const Layout &l) { set64(z, l.central[1] + 46 + kNameLength + 20, uint64_t{1} << 40); }},
    {"ZIP64 size lying", true, MANIFEST_UNREADABLE,
     [](std::string &z, const Layout &l) { set64(z, l.central[1] + 46 + kNameLength + 4, 1u << 20); }},
};

// Every entry and the end records are written with or without ZIP64 as chosen, so each damage
// meets the records it targets.
std::string DamagedBase(bool zip64, Layout *layout) {
    ZipWriter writer;
    writer.add("META-INF/", "", Stored().with_zip64(zip64));
    writer.add(kManifestName, kManifest, Deflated().with_zip64(zip64));
    writer.add("app/Main.class", Repeated("code", 500), Deflated().with_zip64(zip64));
    writer.finish(ArchiveOptions().with_zip64(zip64));
    *layout = writer.layout();
    return writer.bytes();
}

void PrintTo(const Damage &damage, std::ostream *out) { *out << damage.what; }

class Damages : public testing::TestWithParam<Damage> {};

TEST_P(Damages, GiveAnErrorResult) {
    Layout layout;
    std::string zip = DamagedBase(GetParam().zip64, &layout);
    // The undamaged archive must read first, so any later failure comes from the damage alone.
    ASSERT_EQ(ReadManifest(zip).result, MANIFEST_READ) << "the undamaged archive is fine";
    GetParam().apply(zip, layout);
    EXPECT_EQ(ReadManifest(zip).result, GetParam().expected);
    // The unpacker must refuse the damaged manifest whatever result the manifest reader reports.
    EXPECT_EQ(Unpack(zip, kManifestName), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Ways, Damages, testing::ValuesIn(kDamages),
                         [](const auto &p) { return "damage" + std::to_string(p.index); });

TEST(Truncation, AtEveryLengthIsAnError) {
    for (bool zip64 : {false, true}) {
        Layout layout;
        std::string zip = DamagedBase(zip64, &layout);
        // Every proper prefix is tried, including the empty one. ASSERT stops at the first wrong
        // length instead of reporting thousands.
        for (size_t length = 0; length < zip.size(); length++) {
            std::string cut = zip.substr(0, length);
            ASSERT_EQ(ReadManifest(cut).result, MANIFEST_NOT_ZIP) << length << " of " << zip.size();
            ASSERT_EQ(Unpack(cut, "app/Main.class"), std::nullopt) << length;
        }
    }
}

TEST(RandomDamage, NeverBreaksTheReaders) {
    // Run under a sanitizer, this finds reads out of bounds; without one it still finds crashes and hangs.
    // A changed byte may be harmless, so only the undamaged entries' contents are checked when read.
    std::mt19937 rng(20240601);
    for (bool zip64 : {false, true}) {
        Layout layout;
        const std::string base = DamagedBase(zip64, &layout);
        // The class payload of the undamaged archive, used to check reads of the damaged ones.
        const std::string code = *Unpack(base, "app/Main.class");
        for (int round = 0; round < 3000; round++) {
            std::string zip = base;
            // Each round changes 1 to 4 bytes.
            int changes = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < changes; i++) {
                // Mostly in the headers and end records, where the offsets and lengths are.
                size_t at = rng() % 3 == 0 ? rng() % zip.size() : layout.directory + rng() % (zip.size() - layout.directory);
                zip[at] = static_cast<char>(rng());
            }
            // The result is ignored: the manifest reader only has to return.
            ReadManifest(zip);
            std::optional<std::string> data = Unpack(zip, "app/Main.class");
            // The class entry's local header and data, from local[2] up to the directory, must be
            // unchanged before its contents are compared.
            if (data && zip.compare(layout.local[2], layout.directory - layout.local[2], base, layout.local[2],
                                    layout.directory - layout.local[2]) == 0) {
                EXPECT_EQ(*data, code);
            }
        }
    }
}

// How much the manifest reader reads: the end record, the directory and the main section, whatever the size
// of the other entries or of the rest of the manifest.

struct CountingSource {
    std::string bytes;
    // Both counters are mutable because the read callback receives its context as a const pointer.
    mutable uint64_t total = 0;
    mutable size_t largest = 0;
};

// Adds every requested length to the total and keeps the largest single request. It always reports
// success.
bool CountingRead(const void *context, uint64_t offset, void *buffer, size_t length) {
    const auto *counting = static_cast<const CountingSource *>(context);
    counting->total += length;
    counting->largest = std::max(counting->largest, length);
    memcpy(buffer, counting->bytes.data() + offset, length);
    return true;
}

TEST(ReadCost, GrowsWithTheDirectoryOnly) {
    std::string sections;
    // The sections after the main one grow past 4 MiB; each is a name line, a digest line of 32
    // hex digits and an empty line.
    for (int i = 0; sections.size() < (4u << 20); i++) {
        sections += "Name: pkg/C" + std::to_string(i) + ".class\r\nDigest: " + Hex(RandomBytes(16, i)) + "\r\n\r\n";
    }
    for (uint16_t method : {kStored, kDeflated}) {
        ZipWriter writer;
        // A 24 MiB incompressible entry lies before the manifest and 2000 small entries after it,
        // so reading more than the directory and the main section would exceed the bounds below.
        writer.add("big.bin", RandomBytes(24u << 20, 7), Stored());
        writer.add(kManifestName, std::string(kManifest) + sections, method == kStored ? Stored() : Deflated());
        for (int i = 0; i < 2000; i++) writer.add("c/" + std::to_string(i), "x", Stored());
        writer.finish();
        CountingSource counting{writer.bytes()};
        // The source reads through CountingRead, so every byte any reader asks for is counted.
        ZipSource source{counting.bytes.size(), CountingRead, &counting};
        ManifestFields fields{};
        ASSERT_EQ(manifest_read(&source, &fields), MANIFEST_READ);
        EXPECT_STREQ(fields.summary.mainClass, "app.Main");
        manifest_release(&fields);
        // The directory's length, from its start to the end record.
        uint64_t directory = writer.layout().end - writer.layout().directory;
        // Beyond the directory, at most 64 KiB may be read, and no single read may exceed 128 KiB.
        // This holds for both methods.
        EXPECT_LT(counting.total, directory + 64 * 1024) << "method " << method;
        EXPECT_LE(counting.largest, 128u * 1024);
    }
}

// The main section may be up to STROV_MANIFEST_MAIN_LIMIT bytes long, its ending empty line included.

std::string ManifestOfLength(size_t main_length, const std::string &after) {
    // The main section is exactly main_length bytes including its final newline: the 31 bytes of
    // head, main_length - 32 filler bytes and the newline. For example, 40 gives 8 'f's.
    // main_length must be at least 32.
    std::string head = "Main-Class: app.Main\nX-Filler: ";
    return head + std::string(main_length - head.size() - 1, 'f') + "\n" + after;
}

// The limit counts bytes up to and including the empty line: with limit - 1 bytes, a following
// "\n" ends exactly at the limit. With limit bytes, the same "\n" is byte limit + 1. An entry with
// no empty line is main section throughout.
TEST(MainSectionLimit, BoundsTheManifestRead) {
    const size_t limit = STROV_MANIFEST_MAIN_LIMIT;
    struct {
        size_t main_length;
        std::string after;
        ManifestResult expected;
    } cases[] = {
        {limit, "", MANIFEST_READ},                     // the whole entry, no empty line
        {limit + 1, "", MANIFEST_UNREADABLE},
        {limit - 1, "\nName: a\n", MANIFEST_READ},      // the empty line is the last byte within the limit
        {limit, "\nName: a\n", MANIFEST_UNREADABLE},
        {limit, "\n", MANIFEST_UNREADABLE},
    };
    for (const auto &c : cases) {
        // Each case runs stored and deflated, so the limit must not depend on how the entry is
        // compressed.
        for (uint16_t method : {kStored, kDeflated}) {
            Manifest manifest =
                ReadManifest(jar_with_manifest(ManifestOfLength(c.main_length, c.after), method == kStored ? Stored() : Deflated()));
            EXPECT_EQ(manifest.result, c.expected) << c.main_length << " + " << c.after.size() << " bytes";
            if (c.expected == MANIFEST_READ) {
                EXPECT_EQ(manifest.main_class, "app.Main");
            }
        }
    }
}

}  // namespace

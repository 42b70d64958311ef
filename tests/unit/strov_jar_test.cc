// The JAR functions of the library on files: results, the texts held between calls, extraction limits,
// and archives larger than 4 GiB.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "strov.h"
#include "zip_writer.h"

namespace {

using namespace strov_test;

// The empty line ends the main section, so Name and Sealed after it belong to a per-entry section
// and fill nothing in the record; the value TRUE also checks that the flag ignores case.
const char kFullManifest[] =
    "Manifest-Version: 1.0\r\nCreated-By: test\r\nMain-Class: app.Main\r\nORVA-Version: 1.6+\r\n"
    "ORVA-Restrict-Search: TRUE\r\nSplashScreen-Image: img/splash.png\r\n\r\nName: app/\r\nSealed: true\r\n";

// TearDown releases the texts the library holds from the last parse, so none carry over into the
// next test or show up as a leak.
class JarFiles : public testing::Test {
protected:
    void TearDown() override { STROV_FreeManifest(); }
    TempDir dir_;
};

// The Manifest-Version value lands in libraryText, and ORVA-Restrict-Search: TRUE becomes the
// integer 1.
TEST_F(JarFiles, ParseManifestFillsTheRecord) {
    std::string path = dir_.write("app.jar", jar_with_manifest(kFullManifest));
    ManifestSummary summary{};
    ASSERT_EQ(STROV_ParseManifest(path.c_str(), &summary), 0);
    EXPECT_STREQ(summary.libraryText, "1.0");
    EXPECT_STREQ(summary.mainClass, "app.Main");
    EXPECT_STREQ(summary.orvaVersion, "1.6+");
    EXPECT_EQ(summary.orvaRestrictSearch, 1);
    EXPECT_STREQ(summary.splashImage, "img/splash.png");
}

// The codes these cases expect: -1 when the file does not exist, 1 when the path is no readable
// archive, 2 when a manifest entry exists but cannot be read or parsed, and 0 for an archive with
// no manifest or an empty one.
TEST_F(JarFiles, ParseManifestResults) {
    ZipWriter without_manifest;
    without_manifest.add("app/Main.class", "code");
    without_manifest.finish();
    ZipWriter empty_archive;
    empty_archive.finish();
    std::string damaged = jar_with_manifest(kFullManifest, Deflated().declaring_crc(1234));
    mkdir((dir_.path() + "/folder.jar").c_str(), 0755);
    mkfifo((dir_.path() + "/fifo.jar").c_str(), 0644);  // with no writer, a plain open() would wait for one
    struct {
        const char *what;
        std::string path;
        int expected;
    } cases[] = {
        {"no such file", dir_.path() + "/missing.jar", -1},
        {"a folder", dir_.path() + "/folder.jar", 1},
        {"a FIFO", dir_.path() + "/fifo.jar", 1},
        {"an empty file", dir_.write("empty.jar", ""), 1},
        {"a text file", dir_.write("text.jar", "Main-Class: not.A.Jar\n"), 1},
        {"no manifest", dir_.write("bare.jar", without_manifest.bytes()), 0},
        {"an archive without entries", dir_.write("none.jar", empty_archive.bytes()), 0},
        {"a manifest with a wrong CRC", dir_.write("crc.jar", damaged), 2},
        {"a malformed manifest", dir_.write("bad.jar", jar_with_manifest("Main-Class app.Main\n")), 2},
        {"an empty manifest", dir_.write("blank.jar", jar_with_manifest("")), 0},
    };
    // The record is filled with leftovers first, so each case shows that the call clears mainClass
    // and the flag itself, whatever its result.
    for (const auto &c : cases) {
        ManifestSummary summary{};
        summary.mainClass = const_cast<char *>("left over");
        summary.orvaRestrictSearch = 1;
        EXPECT_EQ(STROV_ParseManifest(c.path.c_str(), &summary), c.expected) << c.what;
        EXPECT_EQ(summary.mainClass, nullptr) << c.what;
        EXPECT_EQ(summary.libraryText, nullptr) << c.what;
        EXPECT_EQ(summary.orvaRestrictSearch, 0) << c.what;
    }
}

// Both null checks give -1, the same code as a file that does not exist.
TEST_F(JarFiles, ParseManifestTakesNoNullArguments) {
    std::string path = dir_.write("app.jar", jar_with_manifest(kFullManifest));
    ManifestSummary summary{};
    EXPECT_EQ(STROV_ParseManifest(nullptr, &summary), -1);
    EXPECT_EQ(STROV_ParseManifest(path.c_str(), nullptr), -1);
}

TEST_F(JarFiles, EachParseReplacesTheTextsOfTheLast) {
    // Run under a leak checker, this also shows that no parse leaks the texts of the one before.
    std::string first = dir_.write("first.jar", jar_with_manifest("Main-Class: the.First\n"));
    std::string second = dir_.write("second.jar", jar_with_manifest("Main-Class: the.Second\nManifest-Version: 2\n"));
    ManifestSummary summary{};
    ASSERT_EQ(STROV_ParseManifest(first.c_str(), &summary), 0);
    EXPECT_STREQ(summary.mainClass, "the.First");
    ASSERT_EQ(STROV_ParseManifest(second.c_str(), &summary), 0);
    EXPECT_STREQ(summary.mainClass, "the.Second");
    EXPECT_STREQ(summary.libraryText, "2");
    // A failed parse also nulls the texts of the one before, and the next parse of the first JAR
    // shows that the library still parses after a failure.
    EXPECT_NE(STROV_ParseManifest((dir_.path() + "/missing.jar").c_str(), &summary), 0);
    EXPECT_EQ(summary.mainClass, nullptr);
    ASSERT_EQ(STROV_ParseManifest(first.c_str(), &summary), 0);
    EXPECT_STREQ(summary.mainClass, "the.First");
}

// The module attributes of the manifest the last parse read, in a record of their own; nulls and -1 when that
// parse failed or its texts were released.
TEST_F(JarFiles, ModuleAttributesOfTheLastParse) {
    const std::string modules =
        "Main-Class: app.Main\nAdd-Opens: java.base/java.lang\nAdd-Exports: m/p\nEnable-Native-Access: ALL-UNNAMED\n"
        "Launcher-Agent-Class: app.Agent\n";
    std::string with = dir_.write("with.jar", jar_with_manifest(modules));
    std::string without = dir_.write("without.jar", jar_with_manifest("Main-Class: app.Main\n"));
    std::string malformed = dir_.write("bad.jar", jar_with_manifest("Add-Opens java.base/java.lang\n"));
    struct {
        const char *what;
        std::string jar;  // empty: the texts of a parse of `with` released before asking
        int expected;
        const char *opens, *exports, *native, *agent;
    } cases[] = {
        {"all four", with, 0, "java.base/java.lang", "m/p", "ALL-UNNAMED", "app.Agent"},
        {"none", without, 0, nullptr, nullptr, nullptr, nullptr},
        {"a malformed manifest", malformed, -1, nullptr, nullptr, nullptr, nullptr},
        {"no such file", dir_.path() + "/missing.jar", -1, nullptr, nullptr, nullptr, nullptr},
        {"released", "", -1, nullptr, nullptr, nullptr, nullptr},
    };
    // The parse result is ignored because the malformed and missing cases are meant to fail; the
    // attributes call has to report that failure on its own.
    for (const auto &c : cases) {
        ManifestSummary summary{};
        STROV_ParseManifest((c.jar.empty() ? with : c.jar).c_str(), &summary);
        if (c.jar.empty()) STROV_FreeManifest();
        ManifestModuleAttributes attributes;
        // Filling the record with 0xa5 bytes makes any field the call leaves unset a non-null
        // pointer, so the null expectations fail unless the call writes the nulls itself.
        memset(&attributes, 0xa5, sizeof attributes);
        EXPECT_EQ(STROV_ManifestModuleAttributes(&attributes), c.expected) << c.what;
        EXPECT_STREQ(attributes.addOpens, c.opens) << c.what;
        EXPECT_STREQ(attributes.addExports, c.exports) << c.what;
        EXPECT_STREQ(attributes.enableNativeAccess, c.native) << c.what;
        EXPECT_STREQ(attributes.launcherAgentClass, c.agent) << c.what;
    }
    EXPECT_EQ(STROV_ManifestModuleAttributes(nullptr), -1);
}

// The launcher agent's attributes of the manifest the last parse read, likewise in a record of their own.
TEST_F(JarFiles, AgentAttributesOfTheLastParse) {
    const std::string agent =
        "Main-Class: app.Main\nLauncher-Agent-Class: app.Agent\nBoot-Class-Path: a.jar b.jar\n"
        "Can-Redefine-Classes: true\nCan-Retransform-Classes: false\nCan-Set-Native-Method-Prefix: true\n";
    std::string with = dir_.write("agent.jar", jar_with_manifest(agent));
    std::string without = dir_.write("plain.jar", jar_with_manifest("Main-Class: app.Main\n"));
    std::string malformed = dir_.write("bad.jar", jar_with_manifest("Boot-Class-Path a.jar\n"));
    struct {
        const char *what;
        std::string jar;  // empty: the texts of a parse of `with` released before asking
        int expected;
        const char *boot, *redefine, *retransform, *prefix;
    } cases[] = {
        {"all four", with, 0, "a.jar b.jar", "true", "false", "true"},
        {"none", without, 0, nullptr, nullptr, nullptr, nullptr},
        {"a malformed manifest", malformed, -1, nullptr, nullptr, nullptr, nullptr},
        {"no such file", dir_.path() + "/missing.jar", -1, nullptr, nullptr, nullptr, nullptr},
        {"released", "", -1, nullptr, nullptr, nullptr, nullptr},
    };
    // Same pattern as the module attributes: only the parse before the call decides, and texts
    // released after it count as a failed parse.
    for (const auto &c : cases) {
        ManifestSummary summary{};
        STROV_ParseManifest((c.jar.empty() ? with : c.jar).c_str(), &summary);
        if (c.jar.empty()) STROV_FreeManifest();
        ManifestAgentAttributes attributes;
        // As above, the 0xa5 fill catches any field the call does not write.
        memset(&attributes, 0xa5, sizeof attributes);
        EXPECT_EQ(STROV_ManifestAgentAttributes(&attributes), c.expected) << c.what;
        EXPECT_STREQ(attributes.bootClassPath, c.boot) << c.what;
        EXPECT_STREQ(attributes.canRedefineClasses, c.redefine) << c.what;
        EXPECT_STREQ(attributes.canRetransformClasses, c.retransform) << c.what;
        EXPECT_STREQ(attributes.canSetNativeMethodPrefix, c.prefix) << c.what;
    }
    EXPECT_EQ(STROV_ManifestAgentAttributes(nullptr), -1);
}

TEST(FreeManifest, IsHarmlessWithoutAParseAndTwice) {
    // A release of texts already released aborts the process or spoils its heap, so the calls run in a child,
    // which has to end normally with nothing on its error output and still parse afterwards.
    TempDir dir;
    std::string path = dir.write("app.jar", jar_with_manifest(kFullManifest));
    // The lambda runs in the child that EXPECT_EXIT starts; _exit ends it with a chosen status
    // without returning into the test framework.
    auto release_around_a_parse = [&path] {
        STROV_FreeManifest();
        STROV_FreeManifest();
        ManifestSummary summary{};
        if (STROV_ParseManifest(path.c_str(), &summary) != 0) {
            fputs("the parse after releasing nothing failed\n", stderr);
            _exit(1);
        }
        STROV_FreeManifest();
        STROV_FreeManifest();
        if (STROV_ParseManifest(path.c_str(), &summary) != 0 || summary.mainClass == nullptr ||
            strcmp(summary.mainClass, "app.Main") != 0) {
            fputs("the parse after releasing twice did not fill the record\n", stderr);
            _exit(1);
        }
        STROV_FreeManifest();
        _exit(0);
    };
    // "^$" requires the child's error output to be empty, so the messages above fail the test just
    // as a nonzero status does.
    EXPECT_EXIT(release_around_a_parse(), testing::ExitedWithCode(0), "^$");
}

TEST_F(JarFiles, UnpackReturnsTheEntry) {
    std::string image(5000, '\0');
    // i * 7 kept to its low byte gives a pattern that repeats only every 256 bytes, for example i
    // = 37 gives 259, stored as 3; the entry has to be inflated correctly to compare equal.
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<char>(i * 7);
    ZipWriter writer;
    writer.add("img/splash.png", image);
    writer.add("empty", "", Stored());
    writer.add("empty-deflated", "");
    writer.finish();
    std::string path = dir_.write("app.jar", writer.bytes());

    int size = -1;
    void *block = STROV_JarUnpackFile(path.c_str(), "img/splash.png", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char *>(block), size), image);
    STROV_MemFree(block);

    // An empty entry gives a non-null block with size 0, stored or deflated, so a caller can tell
    // it from a failure, which returns null.
    for (const char *name : {"empty", "empty-deflated"}) {
        size = -1;
        block = STROV_JarUnpackFile(path.c_str(), name, &size);
        EXPECT_NE(block, nullptr) << name << ": an empty entry gives a block";
        EXPECT_EQ(size, 0) << name;
        STROV_MemFree(block);
    }
}

TEST_F(JarFiles, UnpackFailures) {
    std::string path = dir_.write("app.jar", jar_with_manifest(kFullManifest));
    std::string text = dir_.write("text.jar", "not an archive");
    struct {
        const char *what;
        const char *jar;
        const char *name;
        bool with_size;
    } cases[] = {
        {"no such entry", path.c_str(), "img/missing.png", true},
        {"no such file", "/nonexistent/app.jar", "META-INF/MANIFEST.MF", true},
        {"not an archive", text.c_str(), "META-INF/MANIFEST.MF", true},
        {"a null name", path.c_str(), nullptr, true},
        {"a null path", nullptr, "META-INF/MANIFEST.MF", true},
        {"no place for the size", path.c_str(), "META-INF/MANIFEST.MF", false},
    };
    for (const auto &c : cases) {
        // The size starts at 99 so each failure has to reset it to 0.
        int size = 99;
        // The last case passes no place for the size and must fail even though the entry exists.
        EXPECT_EQ(STROV_JarUnpackFile(c.jar, c.name, c.with_size ? &size : nullptr), nullptr) << c.what;
        if (c.with_size) {
            EXPECT_EQ(size, 0) << c.what;
        }
    }
}

TEST_F(JarFiles, UnpackLimit) {
    // Zeros deflate to almost nothing, so entries at and past the limit make small files.
    std::string at_limit(STROV_UNPACK_LIMIT, '\0');
    ZipWriter writer;
    writer.add("at-limit", at_limit);
    // past-limit holds one byte more than the limit.
    at_limit.push_back('\0');
    writer.add("past-limit", at_limit);
    // These two entries hold five bytes but declare larger sizes, so their refusal rests on the
    // declared size, not on the bytes they hold.
    writer.add("claims-past-limit", "small", Deflated().declaring_size(STROV_UNPACK_LIMIT + 1));
    // 4 GiB is 4 << 30 bytes, more than an int size can hold.
    writer.add("claims-4-GiB", "small", Deflated().declaring_size(uint64_t{4} << 30));
    writer.finish();
    at_limit.clear();
    std::string path = dir_.write("big.jar", writer.bytes());

    int size = 0;
    void *block = STROV_JarUnpackFile(path.c_str(), "at-limit", &size);
    ASSERT_NE(block, nullptr);
    // The entry exactly at the limit is accepted with its full length, so the limit itself is
    // allowed.
    EXPECT_EQ(size, static_cast<int>(STROV_UNPACK_LIMIT));
    STROV_MemFree(block);
    for (const char *name : {"past-limit", "claims-past-limit", "claims-4-GiB"}) {
        EXPECT_EQ(STROV_JarUnpackFile(path.c_str(), name, &size), nullptr) << name;
    }
}

// 66000 entries exceed 65535, the most a classic end record's 16-bit count can hold, so the writer
// must add a ZIP64 end record, which the assertion below confirms; the manifest comes last, after
// all the filler entries.
TEST_F(JarFiles, ManyEntriesThroughAFile) {
    ZipWriter writer;
    for (int i = 0; i < 66000; i++) writer.add("c/" + std::to_string(i), "", Stored());
    writer.add("META-INF/MANIFEST.MF", "Main-Class: app.Many\n");
    writer.finish();
    ASSERT_NE(writer.layout().zip64_end, 0u);
    std::string path = dir_.write("many.jar", writer.bytes());
    ManifestSummary summary{};
    ASSERT_EQ(STROV_ParseManifest(path.c_str(), &summary), 0);
    EXPECT_STREQ(summary.mainClass, "app.Many");
}

TEST_F(JarFiles, EntriesPastFourGibibytes) {
    // A hole of 5 GiB that no entry refers to puts the manifest's local header past 4 GiB, so its offset
    // is only in a ZIP64 extra field. The file is sparse: it takes almost no disk space.
    ZipWriter writer;
    writer.add("first", "before the hole");
    writer.skip(uint64_t{5} << 30);
    writer.add("META-INF/MANIFEST.MF", "Main-Class: app.Far\n");
    writer.add("img/far.png", "far away");
    writer.finish();
    // local[1] is the local header offset of the manifest, the second entry added, and the 5 GiB
    // skip puts it past 4 GiB.
    ASSERT_GT(writer.layout().local[1], uint64_t{4} << 30);
    std::string path = dir_.path() + "/far.jar";
    writer.write_to(path);

    ManifestSummary summary{};
    ASSERT_EQ(STROV_ParseManifest(path.c_str(), &summary), 0);
    EXPECT_STREQ(summary.mainClass, "app.Far");
    // Entries on both sides of the hole are read back, so offsets below and above 4 GiB both
    // resolve.
    for (auto [name, data] : {std::pair{"first", "before the hole"}, std::pair{"img/far.png", "far away"}}) {
        int size = 0;
        void *block = STROV_JarUnpackFile(path.c_str(), name, &size);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(std::string(static_cast<char *>(block), size), data);
        STROV_MemFree(block);
    }
}

}  // namespace

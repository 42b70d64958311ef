// A program built against the five-field manifest record, as older programs are, over the machine's JARs and
// damaged ones: the library writes nothing beyond the record and reads each JAR as it does for the launcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"
#include "strov.h"
#include "zip_writer.h"

namespace {

using namespace strov_test;

const char kCorpus[] = "/usr/share/java";

// What the library gives this process for a JAR, in the caller's output format.
std::string ExpectedLine(const std::string &jar) {
    ManifestSummary summary{};
    int result = STROV_ParseManifest(jar.c_str(), &summary);
    std::string line = std::to_string(result) + "\t" + (summary.mainClass != nullptr ? summary.mainClass : "(null)") +
                       "\t" + jar + "\n";
    STROV_FreeManifest();
    return line;
}

std::vector<std::string> DamagedJars(const TempDir &dir) {
    const std::string modules =
        "Manifest-Version: 1.0\nMain-Class: app.Main\nAdd-Opens: java.base/java.lang\nAdd-Exports: m/p\n"
        "Enable-Native-Access: ALL-UNNAMED\nLauncher-Agent-Class: app.Agent\nSplashScreen-Image: s.png\n\n";
    ZipWriter bare;
    bare.add("app/Main.class", "code");
    bare.finish();
    std::string cut = jar_with_manifest(modules);
    cut.resize(cut.size() / 2);
    std::string directory = jar_with_manifest(modules);
    directory[directory.size() - 22 + 16] ^= 0x40;  // the end record's offset of the central directory
    std::filesystem::create_directory(dir.path() + "/folder.jar");
    return {
        dir.write("modules.jar", jar_with_manifest(modules)),
        dir.write("stored.jar", jar_with_manifest(modules, Stored())),
        dir.write("bare.jar", bare.bytes()),
        dir.write("cut.jar", cut),
        dir.write("directory.jar", directory),
        dir.write("crc.jar", jar_with_manifest(modules, Deflated().declaring_crc(1234))),
        dir.write("malformed.jar", jar_with_manifest("Main-Class app.Main\n")),
        dir.write("empty.jar", ""),
        dir.path() + "/folder.jar",
        dir.path() + "/missing.jar",
    };
}

std::vector<std::string> CorpusJars() {
    std::set<std::string> jars;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(kCorpus, error))
        if (entry.path().extension() == ".jar" && entry.is_regular_file(error))
            jars.insert(std::filesystem::canonical(entry.path(), error).string());
    return {jars.begin(), jars.end()};
}

TEST(FiveFieldCaller, FindsEveryByteAfterItsRecordUntouched) {
    TempDir dir;
    std::vector<std::string> jars = DamagedJars(dir);
    std::vector<std::string> corpus = CorpusJars();
    if (corpus.empty()) std::cout << "no JAR files in " << kCorpus << ": only the damaged JARs are read\n";
    jars.insert(jars.end(), corpus.begin(), corpus.end());

    test_support::ProcessSpec spec;
    spec.argv = {FIVE_FIELD_CALLER};
    spec.argv.insert(spec.argv.end(), jars.begin(), jars.end());
    test_support::ProcessResult r = test_support::run_process(spec);
    ASSERT_TRUE(test_support::ExitedWith(r, 0));
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (const std::string &jar : jars) expected += ExpectedLine(jar);
    EXPECT_EQ(r.out, expected);
}

}  // namespace

// The manifest reader against an independent one (Python's zipfile module and a few lines of Python) over
// every JAR in the machine's shared Java library folder.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "strov.h"

// posix_spawnp takes the child's environment as an argument; passing environ gives the reference
// reader the same environment as this test.
extern char **environ;

namespace {

// Only files directly in this folder are read; directory_iterator does not descend into
// subfolders.
const char kCorpus[] = "/usr/share/java";

// Runs `argv` and returns what it printed; the exit status goes to *status.
std::string RunCommand(const std::vector<std::string> &argv, int *status) {
    // The child's standard output goes into this pipe; its error output is not captured and goes
    // wherever the test's own goes.
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    // The child closes its copy of the read end, so only this process reads from the pipe.
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char *> args;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while any writer is left, read() never
    // sees end of file and the loop below would block.
    close(pipe_ends[1]);
    std::string output;
    char buffer[65536];
    ssize_t count;
    while (spawned == 0 && (count = read(pipe_ends[0], buffer, sizeof buffer)) > 0) output.append(buffer, count);
    close(pipe_ends[0]);
    *status = -1;
    // Output is drained before waitpid, so a child that writes more than the pipe holds is never
    // left blocked while the parent waits for it to exit. If the spawn failed, *status stays -1,
    // which the test does not take as a zero exit.
    if (spawned == 0) waitpid(child, status, 0);
    return output;
}

// Two hex digits make one byte, for example "0a" gives a line feed; a lone trailing digit is
// dropped.
std::string FromHex(const std::string &hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A text as the reference gives it: hex, or "-" for none.
std::string Show(const char *text) { return text == nullptr ? "(none)" : "\"" + std::string(text) + "\""; }
// Both overloads render alike, so a null pointer and "-" compare equal, while an empty value shows
// as "" and stays distinct from none.
std::string Show(const std::string &field) { return field == "-" ? "(none)" : "\"" + FromHex(field) + "\""; }

std::vector<std::string> CorpusJars() {
    std::set<std::string> jars;  // symbolic links to the same file count once
    std::error_code error;
    // With an error_code, a missing or unreadable folder yields no entries instead of throwing,
    // which leads to the skip in the test.
    for (const auto &entry : std::filesystem::directory_iterator(kCorpus, error)) {
        if (entry.path().extension() != ".jar" || !entry.is_regular_file(error)) continue;
        jars.insert(std::filesystem::canonical(entry.path(), error).string());
    }
    return {jars.begin(), jars.end()};
}

// The reference prints one line per JAR with six tab-separated fields: the path, "ok" or not, then
// Main-Class, Manifest-Version, SplashScreen-Image and the raw manifest entry, each as hex or "-".
TEST(Corpus, ManifestsAgreeWithAnIndependentReader) {
    std::vector<std::string> jars = CorpusJars();
    if (jars.empty()) {
        GTEST_SKIP() << "no JAR files in " << kCorpus
                     << ": install Debian Java library packages (such as libcommons-lang3-java) to compare with";
    }
    std::vector<std::string> argv = {"python3", STROV_TESTDATA_DIR "/manifest_reference.py"};
    argv.insert(argv.end(), jars.begin(), jars.end());
    int status = 0;
    std::string output = RunCommand(argv, &status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the Python reference reader did not run";

    std::map<std::string, std::vector<std::string>> reference;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
        // Lines with any other number of fields are dropped, and the size check below then catches
        // the JARs they belonged to.
        if (fields.size() == 6) reference[fields[0]] = fields;
    }
    ASSERT_EQ(reference.size(), jars.size()) << "the reference gave no line for some JARs";

    int readable = 0;
    for (const std::string &jar : jars) {
        const std::vector<std::string> &expected = reference[jar];
        ManifestSummary summary{};
        int result = STROV_ParseManifest(jar.c_str(), &summary);
        // Where the reference finds no readable manifest, only some positive code is required, not
        // a particular one.
        if (expected[1] != "ok") {
            EXPECT_GT(result, 0) << jar << ": the reference finds no readable manifest";
            continue;
        }
        readable++;
        EXPECT_EQ(result, 0) << jar;
        EXPECT_EQ(Show(summary.mainClass), Show(expected[2])) << jar << ": Main-Class";
        EXPECT_EQ(Show(summary.libraryText), Show(expected[3])) << jar << ": Manifest-Version";
        EXPECT_EQ(Show(summary.splashImage), Show(expected[4])) << jar << ": SplashScreen-Image";

        int size = 0;
        void *manifest = STROV_JarUnpackFile(jar.c_str(), "META-INF/MANIFEST.MF", &size);
        if (expected[5] == "-") {
            EXPECT_EQ(manifest, nullptr) << jar << ": a manifest where the reference finds none";
        } else if (manifest == nullptr) {
            ADD_FAILURE() << jar << ": the manifest entry could not be extracted";
        } else {
            EXPECT_TRUE(std::string(static_cast<char *>(manifest), size) == FromHex(expected[5]))
                << jar << ": the extracted manifest differs";
        }
        STROV_MemFree(manifest);
    }
    // Each parse replaces the texts of the one before, so one release after the loop frees what
    // the last parse left.
    STROV_FreeManifest();
    std::cout << "compared " << jars.size() << " JARs of " << kCorpus << ", " << readable << " readable\n";
}

}  // namespace

// Argument files: the parser of their text over buffers, and which "@" arguments of a command line are read.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "argument_files.h"
#include "launcher_test_support.h"

namespace {

struct TextCase {
  const char* name;
  std::string text;
  std::vector<std::string> words;  // when the text splits
  int error = 0;                   // else one of the kArgumentText errors
  int line = 0;                    // with an error: the line it names
};

// The words of `text`, with the output buffer exactly as large as the parser may need, so that the sanitizers
// catch a write past it.
std::vector<std::string> Split(const std::string& text, int* result, int* line) {
  std::vector<char> buffer(text.size() + 1);
  *result = ParseArgumentText(text.data(), text.size(), buffer.data(), line);
  std::vector<std::string> words;
  const char* word = buffer.data();
  for (int i = 0; i < *result; i++, word += strlen(word) + 1) words.push_back(word);
  return words;
}

TEST(ArgumentText, SplitsIntoArguments) {
  const std::string nul(1, '\0');
  const TextCase cases[] = {
      {"Empty", "", {}},
      {"OnlyBlanksAndLineEnds", " \t\r\n\n\r\n ", {}},
      {"BlanksAndEveryLineEnd", "a b\tc\nd\r\ne\rf  ", {"a", "b", "c", "d", "e", "f"}},
      {"DoubleQuotesKeepBlanks", "\"a b\"  c", {"a b", "c"}},
      {"SingleQuotesKeepDoubleQuotes", "'a \"b\" c'", {"a \"b\" c"}},
      {"QuotedPartsJoinTheirWord", "a\"b c\"d'e f'", {"ab cde f"}},
      {"EmptyQuotesAreEmptyArguments", "\"\" '' x\"\"", {"", "", "x"}},
      {"BackslashEscapesInsideDoubleQuotes", "\"a\\\"b\\\\c\\d\"", {"a\"b\\cd"}},
      {"BackslashIsOrdinaryOutsideQuotes", "C:\\dir\\x a\\ b", {"C:\\dir\\x", "a\\", "b"}},
      {"BackslashIsOrdinaryInsideSingleQuotes", "'a\\' b", {"a\\", "b"}},
      {"QuotesKeepLineEnds", "\"a\nb\" 'c\r\nd'", {"a\nb", "c\r\nd"}},
      {"CommentLines", "# first\n a # b\n  \t#x y\n#\nz", {"a", "#", "b", "z"}},
      {"HashInsideAnArgument", "a#b -D#=1", {"a#b", "-D#=1"}},
      {"CommentAfterEveryLineEnd", "a\r\n#b\r\nc\r#d\re", {"a", "c", "e"}},
      {"QuotedHashIsNoComment", "\"#x\" '#y'", {"#x", "#y"}},
      {"AtSignsStayAsWritten", "@x @@y", {"@x", "@@y"}},
      {"BytesStayAsWritten", "h\xc3\xa9 \xff", {"h\xc3\xa9", "\xff"}},
      {"LastWordWithoutLineEnd", "-cp lib", {"-cp", "lib"}},
      {"OpenDoubleQuote", "a \"b", {}, kArgumentTextOpenQuote, 1},
      {"OpenSingleQuoteOnItsLine", "a\n\n 'b\nc", {}, kArgumentTextOpenQuote, 3},
      {"EscapedQuoteDoesNotClose", "\"a\\\"", {}, kArgumentTextOpenQuote, 1},
      {"BackslashAtTheEnd", "x\n\"\\", {}, kArgumentTextOpenQuote, 2},
      {"LinesCountedOverCrLf", "a\r\nb\r\n\"c", {}, kArgumentTextOpenQuote, 3},
      {"LinesCountedOverCr", "a\rb\r'c", {}, kArgumentTextOpenQuote, 3},
      {"ByteOrderMark", "\xef\xbb\xbf-cp lib Main", {}, kArgumentTextByteOrderMark, 1},
      {"ByteOrderMarkOnlyInFront", "-D\xef\xbb\xbf=1", {"-D\xef\xbb\xbf=1"}},
      {"NulByte", "a" + nul + "b", {}, kArgumentTextNulByte, 1},
      {"NulByteOnItsLine", "x\ny" + nul, {}, kArgumentTextNulByte, 2},
      {"NulByteInQuotes", "'\n" + nul + "'", {}, kArgumentTextNulByte, 2},
      {"NulByteInAComment", "#a" + nul, {}, kArgumentTextNulByte, 1},
  };
  for (const TextCase& c : cases) {
    int result = 0, line = -7;
    std::vector<std::string> words = Split(c.text, &result, &line);
    if (c.error == 0) {
      EXPECT_EQ(result, static_cast<int>(c.words.size())) << c.name;
      EXPECT_EQ(words, c.words) << c.name;
      EXPECT_EQ(line, -7) << c.name << ": the line is only written for an error";
    } else {
      EXPECT_EQ(result, c.error) << c.name;
      EXPECT_EQ(line, c.line) << c.name;
    }
  }
}

// Argument files in a temporary directory, named by the tests with "@" and the file's name; the tests run
// in that directory.
class ArgumentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/arg-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Write("opts", "-cp lib -Dx=1");
    Write("main", "app.Main a1");
    Write("empty", "");
    Write("cp", "# ends with the option\n-cp\n");
    Write("at", "@opts");
    Write("jar", "-jar app.jar");
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  static void Write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

  std::filesystem::path dir, previous;
};

TEST_F(ArgumentFiles, OnlyArgumentsBeforeTheMainClassAreRead) {
  struct Case {
    std::vector<std::string> typed;     // after the program name
    std::vector<std::string> expanded;  // when the same as typed, the typed vector itself must go on
  };
  const Case cases[] = {
      {{"@opts", "Main", "@opts"}, {"-cp", "lib", "-Dx=1", "Main", "@opts"}},
      {{"@opts", "@empty", "@main", "x"}, {"-cp", "lib", "-Dx=1", "app.Main", "a1", "x"}},
      {{"@empty"}, {}},
      // Once a file has named the class, the rest belongs to the application.
      {{"@main", "@opts"}, {"app.Main", "a1", "@opts"}},
      {{"-jar", "@jar"}, {"-jar", "-jar", "app.jar"}},
      {{"-jar", "@main", "@opts"}, {"-jar", "app.Main", "a1", "@opts"}},
      // The value of a class-path option is no argument file, also after an option read from a file.
      {{"-classpath", "@x", "-Dy", "@opts", "M"}, {"-classpath", "@x", "-Dy", "-cp", "lib", "-Dx=1", "M"}},
      {{"@cp", "@opts", "Main"}, {"-cp", "@opts", "Main"}},
      // Nothing read from a file is read again: "@opts" there is the main class.
      {{"@at", "Main"}, {"@opts", "Main"}},
      {{"@@opts", "@opts"}, {"@opts", "@opts"}},
      {{"-v", "@@", "x"}, {"-v", "@", "x"}},
      {{}, {}},
      {{"Main", "@opts"}, {"Main", "@opts"}},
      {{"-cp", "@opts", "Main", "@opts"}, {"-cp", "@opts", "Main", "@opts"}},
      {{"@", "@opts"}, {"@", "@opts"}},
      {{"-cp"}, {"-cp"}},
  };
  for (const Case& c : cases) {
    test::Record record(c.typed);
    EXPECT_EQ(record.handOver.count, 0) << "regular files are read again by a new image";
    std::string shown;
    for (const std::string& word : c.typed) shown += " " + word;
    EXPECT_EQ(record.Texts(), c.expanded) << shown;
    // The words as typed are what a new image of the launcher gets: the files' names, not their words.
    char** reexec = ReexecArguments(record.line, 0);
    std::vector<std::string> again;
    for (int i = 1; reexec[i] != nullptr; i++) again.push_back(reexec[i]);
    EXPECT_EQ(again, c.typed) << shown;
    EXPECT_EQ(reexec[0], record.typed.pointers[0]) << shown;
  }
}

}  // namespace

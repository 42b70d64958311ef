// Argument files of the general launcher: "@path" before the main class stands for the arguments written in
// the file, so that command lines longer than a shell or the kernel takes can still be given.
#pragma once

#include <stddef.h>

// The largest argument file the launcher reads: 16 MiB.
constexpr size_t kArgumentFileLimit = size_t{16} << 20;

// What ParseArgumentText gives for a text it cannot split.
constexpr int kArgumentTextOpenQuote = -1;  // a quote is still open at the end of the text
constexpr int kArgumentTextNulByte = -2;    // the text holds a NUL byte, which no argument can carry
constexpr int kArgumentTextByteOrderMark = -3;  // the text begins with a UTF-8 byte-order mark

// Splits the text of an argument file, text[0..length) with length below 2 GiB, into arguments:
// - arguments are separated by blanks (space, tab) and line ends (LF, CR);
// - a part in double or single quotes keeps its blanks and line ends, and a word may join quoted and unquoted
//   parts (a"b c"d is the one argument ab cd; "" is an empty argument);
// - inside double quotes a backslash makes the next character an ordinary one (\" \\); elsewhere a backslash
//   is an ordinary character;
// - a line whose first character other than blanks is '#' is a comment, to its end; '#' anywhere else is an
//   ordinary character;
// - '@' is an ordinary character: nothing read from a file is expanded again.
// Writes the arguments, each followed by a NUL byte, one after another into `words`, which needs room for
// length + 1 bytes, and returns their number. Returns kArgumentTextOpenQuote with the line (counted from 1)
// where the open quote began in *errorLine, or kArgumentTextNulByte with the NUL byte's line, or
// kArgumentTextByteOrderMark (line 1) for a text that begins with a UTF-8 byte-order mark, which would
// otherwise become an invisible part of the first argument.
int ParseArgumentText(const char *text, size_t length, char *words, int *errorLine);

// The argument files of the images of one run. A file that is not a regular file (a pipe, a FIFO,
// /dev/stdin) can be read only once, while each new image of the launcher (after the re-execution for the
// library search path, or another installation's launcher) reads the command line again: such a file's text is
// kept in a memory file that the new images inherit, and the typed argument names that file instead
// ("@/proc/self/fd/N"). Once no new image follows, those descriptors are closed, so that the VM and the program
// never see them.
struct HandOverFiles {
    int *fds = nullptr;  // from STROV_MemAlloc
    int count = 0;
    int capacity = 0;
};

// Closes the descriptors of the hand-over files.
void CloseHandOverFiles(HandOverFiles *files);

// Reads the argument file `path`, named by the typed argument *typed, into `words`: a new block that holds its
// arguments, each followed by a NUL byte, and lives until the process ends; returns their number. A file that
// cannot be read again (see HandOverFiles) is kept in a memory file, and *typed becomes "@/proc/self/fd/N" for
// it. A file that cannot be read, that is larger than kArgumentFileLimit, or whose text cannot be split ends the
// run with status 1 after a message naming the file.
int ReadArgumentFileWords(const char *path, const char **typed, HandOverFiles *handOver, char **words);

// The site options file of a launcher: lib/<launcher name>.options under the application home, so that an
// administrator can tune a tool (heap size, system properties) without rebuilding it. Each line is one launcher
// argument, used as if it had been given with "-J" after the compiled-in launcher arguments and before the
// user's own, so that the user's options come later and win where the VM takes the last one.
#pragma once

#include <stddef.h>

#include "command_line.h"
#include "option_words.h"

// The largest options file the launcher reads, in bytes.
constexpr size_t kOptionsFileLimit = 1 << 20;

// Why a line of the options file is refused.
enum OptionsLineFault {
    kLineHoldsNul,         // a NUL byte inside the line
    kLineEndsInReturn,     // a carriage return before the line end
    kLineNotAnOption,      // does not begin with '-'
    kLineReadBeforeFile,   // an option the launcher acts on before it reads the file
    kLineTakesValue,       // an option whose value would have to be the next line (its joined form is taken)
    kLineNamesJar,         // "-jar", which would make the user's next word a JAR file
    kLineNamesWhatRuns,    // "--module=app", "--source=21": what runs is the command line's to say
    kLineByteOrderMark,    // the file begins with a UTF-8 byte-order mark
};

struct OptionsLineError {
    OptionsLineFault fault;
    int line;          // counted from 1
    const char *text;  // the line
};

// Whether the launcher reads `option` on the command line before it reads this file (and the options variable):
// the version selection, the splash screen, the VM flavour and the data model act on it before. From the file
// such an option could not take effect, so it is refused rather than ignored.
bool ReadBeforeTheFile(const char *option, const FlavourWords &flavours);

// Puts the options of an options file's text, text[0..length) with room for a NUL after its last byte, into the
// record at `at`: one word per line, each line end becoming a NUL, blank lines and lines beginning with '#'
// skipped. Returns the number of words put; or -1, with the first line the file may not hold described in
// *error: one that is not a single option the launcher takes from the file. `flavours` names the VM flavours,
// which are refused like the other early options.
int AddOptionsText(CommandLine *line, int at, char *text, size_t length, const FlavourWords &flavours,
                   OptionsLineError *error);

// Puts the options of the launcher's options file into the record: after the compiled-in launcher words of a
// tool wrapper (the translation has put them first), in front of everything for the general launcher. Without
// the file the record stays as it is. Ends the process with status 1, after one message naming the file (and the
// line), when the file cannot be read, another user may write it (trusted_file.h), it is larger than
// kOptionsFileLimit or holds a line it cannot take.
// `name` is the launcher's name, or a path whose file name it is.
void AddOptionsFile(CommandLine *line, const char *name, const char *home, const FlavourWords &flavours);

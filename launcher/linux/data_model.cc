/*
 * Tells whether the -d32 and -d64 data-model options may be dropped from the command line, and
 * prints their usage text.
 */
#include <stdio.h>
#include <string.h>

#include "option_parser.h"
#include "usage.h"

bool RemovableMachineDependentOption(const char *option) {
    return strcmp(option, "-d32") == 0 || strcmp(option, "-d64") == 0;
}

void PrintMachineDependentOptions(void) {
    static const char text[] =
        "    -d32          use a 32-bit data model if available\n"
        "\n"
        "    -d64          use a 64-bit data model if available\n";
    // The assertion fixes the text's length, so any edit to the text must update the count too.
    static_assert(sizeof text - 1 == 111, "the data-model text is 111 bytes");
    fputs(text, stdout);
}

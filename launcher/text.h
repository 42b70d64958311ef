// Texts the launcher makes: every one in a new block from STROV_MemAlloc that lives until the process ends
// (option texts the VM gets, messages, paths), sized by what it holds.
#pragma once

#include <stddef.h>

#define LAUNCHER_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))

// Whether `text` begins with `prefix`.
bool StartsWith(const char *text, const char *prefix);

// The texts one after the other.
char *JoinedText(const char *first, const char *second, const char *third = "");

// The formatted text, however long it is.
char *FormattedText(const char *format, ...) LAUNCHER_PRINTF(1, 2);

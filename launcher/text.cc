/*
 * Holds a prefix test and two text builders, one that joins three strings and one that formats
 * printf-style. Both builders return a new STROV_MemAlloc block sized exactly to the result plus
 * its NUL.
 */
#include "text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "strov.h"

// Compares only as many characters as the prefix has, so an empty prefix matches any text.
bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

char *JoinedText(const char *first, const char *second, const char *third) {
    // The block's size is the sum plus one for the NUL; for example "a", "bc" and "" give 3
    // characters in a 4-byte block.
    size_t lengths[] = {strlen(first), strlen(second), strlen(third)};
    char *text = static_cast<char *>(STROV_MemAlloc(lengths[0] + lengths[1] + lengths[2] + 1));
    memcpy(text, first, lengths[0]);
    memcpy(text + lengths[0], second, lengths[1]);
    memcpy(text + lengths[0] + lengths[1], third, lengths[2]);
    text[lengths[0] + lengths[1] + lengths[2]] = '\0';
    return text;
}

char *FormattedText(const char *format, ...) {
    // Most texts fit the first try, formatted once; a longer one is formatted again into a block of its size.
    char first[256];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(first, sizeof first, format, arguments);
    va_end(arguments);
    // A negative length, which vsnprintf returns on an encoding error, gives a 1-byte block
    // holding the empty string. A 300-character result gives 301 bytes.
    size_t size = length > 0 ? static_cast<size_t>(length) + 1 : 1;
    char *text = static_cast<char *>(STROV_MemAlloc(size));
    // A length of 255 gives a size of 256, which still fits, so the stack copy with its NUL is
    // used as it is.
    if (size <= sizeof first) {
        memcpy(text, length > 0 ? first : "", size);
        return text;
    }
    // The first va_list was consumed by the first vsnprintf, so the arguments are started again
    // before the second pass.
    va_start(arguments, format);
    vsnprintf(text, size, format, arguments);
    va_end(arguments);
    return text;
}

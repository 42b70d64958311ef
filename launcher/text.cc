#include "text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "strov.h"

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

char *JoinedText(const char *first, const char *second, const char *third) {
    size_t size = strlen(first) + strlen(second) + strlen(third) + 1;
    char *text = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(text, size, "%s%s%s", first, second, third);
    return text;
}

char *FormattedText(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    size_t size = length > 0 ? static_cast<size_t>(length) + 1 : 1;
    char *text = static_cast<char *>(STROV_MemAlloc(size));
    text[0] = '\0';
    va_start(arguments, format);
    vsnprintf(text, size, format, arguments);
    va_end(arguments);
    return text;
}

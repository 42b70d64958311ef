// Memory for the launcher: blocks that are never null.
#include <stdlib.h>
#include <string.h>

#include "strov.h"

void *STROV_MemAlloc(size_t size) {
    // malloc(0) may give null; a caller that asks for nothing still gets a block it may free.
    void *block = malloc(size == 0 ? 1 : size);
    if (block == nullptr) abort();
    return block;
}

void STROV_MemFree(void *block) { free(block); }

char *STROV_StringDup(const char *text) {
    size_t size = strlen(text) + 1;
    char *copy = static_cast<char *>(STROV_MemAlloc(size));
    memcpy(copy, text, size);
    return copy;
}

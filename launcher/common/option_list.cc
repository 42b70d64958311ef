/*
 * Keeps the VM option array and the thread stack size taken from "-Xss" options. Each AddOption
 * call appends one entry, growing the array by doubling. SetClassPath builds its option text in a
 * new block, which stays allocated because the array keeps the pointer.
 */
#include "option_list.h"

#include <stdio.h>
#include <string.h>

#include "strov.h"

JavaVMOption *options = nullptr;
int numOptions = 0;
int maxOptions = 0;
jlong threadStackSize = 0;

static void GrowOptions() {
    // Capacity starts at 4 and doubles (4, 8, 16); the entries in use are copied before the old
    // block is freed.
    int newMax = options == nullptr ? 4 : 2 * maxOptions;
    auto *grown = static_cast<JavaVMOption *>(STROV_MemAlloc(newMax * sizeof(JavaVMOption)));
    if (options != nullptr) memcpy(grown, options, numOptions * sizeof(JavaVMOption));
    STROV_MemFree(options);
    options = grown;
    maxOptions = newMax;
}

void AddOption(const char *text, void *extraInfo) {
    if (numOptions >= maxOptions) GrowOptions();
    // The VM's record takes a non-const pointer; the VM does not write through it.
    options[numOptions].optionString = const_cast<char *>(text);
    options[numOptions].extraInfo = extraInfo;
    numOptions++;

    jlong size;
    // A later valid "-Xss" replaces an earlier one. An invalid size is still passed to the VM but
    // leaves threadStackSize as it was.
    if (strncmp(text, "-Xss", 4) == 0 && parse_stack_size(text + 4, &size)) threadStackSize = size;
}

void SetClassPath(const char *path) {
    // The 40 extra bytes cover the 18-character prefix and the terminating NUL.
    size_t size = strlen(path) + 40;
    char *option = static_cast<char *>(STROV_MemAlloc(size));
    snprintf(option, size, "-Djava.class.path=%s", path);
    AddOption(option, nullptr);
}

static int SuffixShift(char suffix) {
    switch (suffix) {
        case '\0': return 0;
        case 'k': case 'K': return 10;
        case 'm': case 'M': return 20;
        case 'g': case 'G': return 30;
        case 't': case 'T': return 40;
        default: return -1;
    }
}

int parse_stack_size(const char *text, jlong *size) {
    const jlong kMax = 0x7fffffffffffffffLL;
    const char *p = text;
    jlong number = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        int digit = *p - '0';
        // Tested before multiplying, so number * 10 + digit never passes 2^63 - 1.
        if (number > (kMax - digit) / 10) return 0;
        number = number * 10 + digit;
    }
    // Refuses text with no digits or with more than one character after them. For example, "512k"
    // stops at 'k' with p[1] NUL and gives 512 << 10 = 524288.
    if (p == text || (p[0] != '\0' && p[1] != '\0')) return 0;
    int shift = SuffixShift(p[0]);
    // An unknown suffix fails, and so does a number that would lose bits when shifted.
    if (shift < 0 || number > (kMax >> shift)) return 0;
    *size = number << shift;
    return 1;
}

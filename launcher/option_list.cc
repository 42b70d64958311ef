/*
 * Keeps the launch plan's VM option array, growing it by doubling, and parses stack-size texts.
 * From each appended option it also records the stack size and class path. Because a later option
 * overwrites what an earlier one set, the plan ends up with the same values the VM will use.
 */
#include "option_list.h"

#include <string.h>

#include "text.h"
#include "strov.h"

// Capacity runs 4, 8, 16 and so on. Only the used entries are copied into the new array before the
// old one is released.
static void GrowOptions(LaunchPlan *plan) {
    int newMax = plan->options == nullptr ? 4 : 2 * plan->maxOptions;
    auto *grown = static_cast<JavaVMOption *>(STROV_MemAlloc(newMax * sizeof(JavaVMOption)));
    if (plan->options != nullptr) memcpy(grown, plan->options, plan->numOptions * sizeof(JavaVMOption));
    STROV_MemFree(plan->options);
    plan->options = grown;
    plan->maxOptions = newMax;
}

void AddOption(LaunchPlan *plan, const char *text) {
    if (plan->numOptions >= plan->maxOptions) GrowOptions(plan);
    // The VM's record takes a non-const pointer; the VM does not write through it.
    plan->options[plan->numOptions].optionString = const_cast<char *>(text);
    plan->options[plan->numOptions].extraInfo = nullptr;
    plan->numOptions++;

    // The VM takes the last of each of these, whoever wrote it.
    jlong size;
    if (StartsWith(text, "-Xss") && parse_stack_size(text + 4, &size)) plan->threadStackSize = size;
    // classPath points into the option's own text, just after the prefix; sizeof counts the
    // terminating NUL, hence the minus one.
    if (StartsWith(text, kClassPathOption)) plan->classPath = text + sizeof kClassPathOption - 1;
}

void AddHookOption(LaunchPlan *plan, const char *name, void *hook) {
    AddOption(plan, name);
    // AddOption put the new entry at numOptions - 1, so the hook goes into the record just
    // appended.
    plan->options[plan->numOptions - 1].extraInfo = hook;
}

void SetClassPath(LaunchPlan *plan, const char *path) { AddOption(plan, JoinedText(kClassPathOption, path)); }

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

// For "512k": the digits give 512, p stops at 'k', the shift is 10, and the size is 524288. "12kb"
// fails because a second character follows the suffix, and "k" fails because no digit came first.
int parse_stack_size(const char *text, jlong *size) {
    const jlong kMax = 0x7fffffffffffffffLL;
    const char *p = text;
    jlong number = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        int digit = *p - '0';
        // Rejects a digit before multiplying when number * 10 + digit would pass kMax, so the loop
        // never overflows.
        if (number > (kMax - digit) / 10) return 0;
        number = number * 10 + digit;
    }
    if (p == text || (p[0] != '\0' && p[1] != '\0')) return 0;
    int shift = SuffixShift(p[0]);
    // A number above kMax >> shift would lose bits when shifted; for example, with 't' any number
    // above 2^23 - 1 is refused.
    if (shift < 0 || number > (kMax >> shift)) return 0;
    *size = number << shift;
    return 1;
}

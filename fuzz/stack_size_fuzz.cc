// Thread stack sizes ("-Xss" values): the parser against a plain reading of the same grammar, and the
// option list that takes the size from a "-Xss" option.
#include <string>

#include "fuzz_support.h"
#include "option_list.h"
#include "strov.h"

namespace {

constexpr jlong kUntouched = -12345;

// Digits, then at most one of k, m, g, t in either case; the size must fit in a signed 64-bit number.
bool Expected(const char *text, jlong *size) {
    const char *p = text;
    unsigned __int128 number = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        number = number * 10 + static_cast<unsigned>(*p - '0');
        if (number > INT64_MAX) return false;
    }
    if (p == text) return false;
    int shift = 0;
    switch (*p) {
        case '\0': break;
        case 'k': case 'K': shift = 10; break;
        case 'm': case 'M': shift = 20; break;
        case 'g': case 'G': shift = 30; break;
        case 't': case 'T': shift = 40; break;
        default: return false;
    }
    if (*p != '\0' && p[1] != '\0') return false;
    number <<= shift;
    if (number > INT64_MAX) return false;
    *size = static_cast<jlong>(number);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(strlen(text.c_str()));

    jlong expected = kUntouched;
    bool valid = Expected(text.c_str(), &expected);
    jlong parsed = kUntouched;
    int result = parse_stack_size(text.c_str(), &parsed);
    FUZZ_CHECK(result == (valid ? 1 : 0));
    FUZZ_CHECK(parsed == expected);

    // The option list keeps the text and takes the size only from a valid "-Xss" option.
    std::string option = "-Xss" + text;
    LaunchPlan plan;
    AddOption(&plan, option.c_str());
    FUZZ_CHECK(plan.numOptions == 1 && plan.options[0].optionString == option.c_str());
    FUZZ_CHECK(plan.threadStackSize == (valid ? expected : 0));
    STROV_MemFree(plan.options);
    return 0;
}

// Release identifiers and version requirements (as "-version:" and a manifest state them). The input holds up
// to three texts separated by NUL bytes; each is taken as a release and as a requirement, and the three library
// functions are checked against each other: comparison is antisymmetric and reflexive, a release satisfies its
// own "x", "x+" and "x*", a plain or "+" requirement agrees with the comparison, and space and '&' combine
// alternatives and conditions as "or" and "and".
#include <string>

#include "fuzz_support.h"
#include "strov.h"
#include "version_strings.h"

namespace {

bool IsRelease(const std::string &text) { return release_valid(Span{text.data(), text.size()}); }

bool Accepts(const std::string &release, const std::string &wanted) {
    return STROV_AcceptableRelease(release.c_str(), wanted.c_str()) != 0;
}

bool Valid(const std::string &wanted) { return STROV_ValidVersionString(wanted.c_str()) != 0; }

int Compare(const std::string &a, const std::string &b) {
    return fuzz::Sign(STROV_ExactVersionId(a.c_str(), b.c_str()));
}

void CheckPair(const std::string &x, const std::string &y) {
    int order = Compare(x, y);
    FUZZ_CHECK(order == -Compare(y, x));
    if (!IsRelease(x) || !IsRelease(y)) return;
    FUZZ_CHECK(Accepts(x, y) == (order == 0));
    FUZZ_CHECK(Accepts(x, y + "+") == (order >= 0));
    // Ranking equal means beginning with the same pieces, a missing piece counting as 0.
    if (order == 0) FUZZ_CHECK(Accepts(x, y + "*"));
}

// `release` against two requirements and their combinations.
void CheckCombinations(const std::string &release, const std::string &first, const std::string &second) {
    bool accepts_first = Accepts(release, first);
    bool accepts_second = Accepts(release, second);
    if (!Valid(first) || !Valid(second)) return;
    FUZZ_CHECK(Valid(first + " " + second));
    FUZZ_CHECK(Accepts(release, first + " " + second) == (accepts_first || accepts_second));
    if (first.find(' ') != std::string::npos || second.find(' ') != std::string::npos) return;
    FUZZ_CHECK(Valid(first + "&" + second));
    FUZZ_CHECK(Accepts(release, first + "&" + second) == (accepts_first && accepts_second));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Arguments pieces(data, size, 3);
    std::string texts[3];
    for (int i = 0; i < pieces.count(); i++) texts[i] = pieces.vector()[i];

    for (const std::string &x : texts) {
        bool release = IsRelease(x);
        bool valid = Valid(x);
        // A release identifier is a requirement that names exactly it; a requirement that takes a release
        // must be well formed, and only releases are taken.
        if (release) FUZZ_CHECK(valid);
        FUZZ_CHECK(Compare(x, x) == 0);
        for (const std::string &wanted : texts) {
            if (Accepts(x, wanted)) FUZZ_CHECK(release && Valid(wanted));
        }
        if (!release) continue;
        FUZZ_CHECK(Accepts(x, x));
        FUZZ_CHECK(Accepts(x, x + "+"));
        FUZZ_CHECK(Accepts(x, x + "*"));
        FUZZ_CHECK(Valid(x + "+") && Valid(x + "*"));
    }
    CheckPair(texts[0], texts[1]);
    CheckPair(texts[0], texts[2]);
    CheckPair(texts[1], texts[2]);
    CheckCombinations(texts[0], texts[1], texts[2]);
    CheckCombinations(texts[1], texts[2], texts[0]);

    // Null is the empty text for the comparison, and accepted by nothing.
    FUZZ_CHECK(Compare(texts[0], "") == fuzz::Sign(STROV_ExactVersionId(texts[0].c_str(), nullptr)));
    FUZZ_CHECK(!STROV_AcceptableRelease(nullptr, texts[0].c_str()));
    FUZZ_CHECK(!STROV_AcceptableRelease(texts[0].c_str(), nullptr));
    return 0;
}

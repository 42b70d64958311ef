/*
 * Checks and compares release identifiers and version specifications by walking Span texts with
 * next_field, which cuts off one field at a time without copying or terminating anything. Release
 * pieces are cut at '.', '-' and '_'; check_spec cuts a specification at spaces and then at '&',
 * and check_simple ranks the release against each identifier through compare_pieces. One walk
 * serves both plain validation and matching, chosen by only_validate. The STROV_ functions wrap C
 * strings in Spans and return 0 or 1, except STROV_ExactVersionId, which returns -1, 0 or 1.
 */
#include "version_strings.h"

#include <string.h>

#include "strov.h"

static bool is_separator(char c) { return c == '.' || c == '-' || c == '_'; }

static bool is_alphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Splits the first field, up to `delimiter` or the end, off `rest`. False when nothing is left.
static bool next_field(Span *rest, bool (*delimiter)(char), Span *field) {
    // A null text marks that the last field is already taken. A trailing delimiter still yields
    // one more field, an empty one: "1." gives "1", then rest becomes {text + 2, 0}, which gives
    // "" before rest turns null.
    if (rest->text == nullptr) return false;
    size_t length = 0;
    while (length < rest->length && !delimiter(rest->text[length])) length++;
    *field = Span{rest->text, length};
    if (length == rest->length) {
        *rest = Span{nullptr, 0};
    } else {
        *rest = Span{rest->text + length + 1, rest->length - length - 1};
    }
    return true;
}

static bool is_space(char c) { return c == ' '; }
static bool is_ampersand(char c) { return c == '&'; }

bool release_valid(Span release) {
    Span piece;
    for (Span rest = release; next_field(&rest, is_separator, &piece);) {
        // Empty pieces come from leading, trailing or doubled separators, as in "1..2" or "1.".
        if (piece.length == 0) return false;
        for (size_t i = 0; i < piece.length; i++) {
            if (!is_alphanumeric(piece.text[i])) return false;
        }
    }
    return true;
}

static bool all_digits(Span piece) {
    for (size_t i = 0; i < piece.length; i++) {
        if (piece.text[i] < '0' || piece.text[i] > '9') return false;
    }
    return true;
}

static int sign(int value) { return (value > 0) - (value < 0); }

// ASCII order, as strcmp gives it.
static int compare_text(Span a, Span b) {
    size_t common = a.length < b.length ? a.length : b.length;
    // memcmp orders bytes as unsigned char; the call is skipped when one side is empty.
    int order = common > 0 ? memcmp(a.text, b.text, common) : 0;
    if (order != 0) return sign(order);
    // With equal common bytes the shorter text ranks first, so "b1" comes before "b11".
    return (a.length > b.length) - (a.length < b.length);
}

// Numbers of any length: without leading zeros, the longer is larger, and equal lengths compare as text.
static int compare_number(Span a, Span b) {
    while (a.length > 0 && a.text[0] == '0') a = Span{a.text + 1, a.length - 1};
    while (b.length > 0 && b.text[0] == '0') b = Span{b.text + 1, b.length - 1};
    // "007" against "10" becomes "7" against "10", and the shorter ranks lower. Pieces of zeros
    // only strip to empty and rank equal.
    if (a.length != b.length) return a.length > b.length ? 1 : -1;
    return compare_text(a, b);
}

static int compare_piece(Span a, Span b) {
    // A mixed pair such as "10" against "b1" compares as text, and '1' ranks before 'b'.
    return all_digits(a) && all_digits(b) ? compare_number(a, b) : compare_text(a, b);
}

static const Span missing_piece = {"0", 1};

// Compares the pieces of `a` with those of `b`, a missing piece counting as "0". With `prefix`, only as many
// pieces as `b` has are compared.
static int compare_pieces(Span a, Span b, bool prefix) {
    Span a_rest = a;
    Span b_rest = b;
    for (;;) {
        Span a_piece = missing_piece;
        Span b_piece = missing_piece;
        bool a_more = next_field(&a_rest, is_separator, &a_piece);
        bool b_more = next_field(&b_rest, is_separator, &b_piece);
        // "1.2" against "1.2.0": at the third piece `a` is out and counts as "0", so they rank
        // equal. With `prefix`, "1.2.5" against "1.2" stops when `b` runs out and gives 0, where
        // otherwise 5 against "0" gives 1.
        if (!b_more && (prefix || !a_more)) return 0;
        int order = compare_piece(a_piece, b_piece);
        if (order != 0) return order;
    }
}

int release_compare(Span a, Span b) { return compare_pieces(a, b, false); }

// A simple specification: its release identifier and the modifier that follows it, '*', '+' or none.
static Span split_modifier(Span simple, char *modifier) {
    *modifier = '\0';
    if (simple.length > 0 && (simple.text[simple.length - 1] == '*' || simple.text[simple.length - 1] == '+')) {
        *modifier = simple.text[simple.length - 1];
        simple.length--;
    }
    return simple;
}

enum Check { CHECK_FAILS, CHECK_HOLDS, CHECK_MALFORMED };

static Check check_simple(Span simple, Span release, bool only_validate) {
    char modifier;
    Span identifier = split_modifier(simple, &modifier);
    // A bare "*" or "+" leaves an empty identifier and is malformed.
    if (identifier.length == 0 || !release_valid(identifier)) return CHECK_MALFORMED;
    if (only_validate) return CHECK_HOLDS;
    int order = compare_pieces(release, identifier, modifier == '*');
    // '*' asks for a prefix match: "1.2*" holds for 1.2.7 but fails for 1.3, whose order is 1.
    return (modifier == '+' ? order >= 0 : order == 0) ? CHECK_HOLDS : CHECK_FAILS;
}

// Walks the whole specification. Returns CHECK_MALFORMED when it is not well formed, otherwise whether some
// alternative holds for `release`.
static Check check_spec(Span spec, Span release, bool only_validate) {
    if (spec.text == nullptr || spec.length == 0) return CHECK_MALFORMED;
    bool any_holds = false;
    Span alternative;
    for (Span alternatives = spec; next_field(&alternatives, is_space, &alternative);) {
        // Leading, trailing or doubled spaces give an empty alternative.
        if (alternative.length == 0) return CHECK_MALFORMED;
        bool all_hold = true;
        Span simple;
        // The loop goes on after a failing simple specification, so a malformed one anywhere, such
        // as the trailing '&' in "1.2 3&", still rejects the whole specification.
        for (Span simples = alternative; next_field(&simples, is_ampersand, &simple);) {
            Check check = check_simple(simple, release, only_validate);
            if (check == CHECK_MALFORMED) return CHECK_MALFORMED;
            all_hold = all_hold && check == CHECK_HOLDS;
        }
        any_holds = any_holds || all_hold;
    }
    return any_holds ? CHECK_HOLDS : CHECK_FAILS;
}

// Under only_validate the release is never looked at.
bool spec_valid(Span spec) { return check_spec(spec, Span{nullptr, 0}, true) != CHECK_MALFORMED; }

bool spec_accepts(Span spec, Span release) {
    // A malformed release such as "1..2" is rejected before the specification is walked.
    return release_valid(release) && check_spec(spec, release, false) == CHECK_HOLDS;
}

// The empty span ranks equal to "0", so STROV_ExactVersionId ranks a null text equal to "0" or
// "0.0".
static Span span_of(const char *text) { return text == nullptr ? Span{"", 0} : Span{text, strlen(text)}; }

int STROV_ValidVersionString(const char *spec) { return spec != nullptr && spec_valid(span_of(spec)); }

int STROV_AcceptableRelease(const char *release, const char *spec) {
    return release != nullptr && spec != nullptr && spec_accepts(span_of(spec), span_of(release));
}

int STROV_ExactVersionId(const char *a, const char *b) { return release_compare(span_of(a), span_of(b)); }

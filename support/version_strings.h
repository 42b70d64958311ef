// Release identifiers and version specifications.
//
// A release identifier is one or more pieces of ASCII letters and digits separated by '.', '-' or '_', for
// example 4.2.0_03-b11 (pieces 4, 2, 0, 03, b11). Releases compare piece by piece: numerically when both
// pieces are all digits, otherwise as ASCII text; a missing piece counts as "0", so 1.2 ranks equal to 1.2.0.
//
// A specification is one or more alternatives separated by single spaces; an alternative is one or more
// simple specifications joined by '&', all of which must hold. A simple specification is a release
// identifier (the release ranks equal to it), or one followed by '*' (the release begins with its pieces) or
// by '+' (the release is that one or later).
#pragma once

#include <stddef.h>

// A text that is not NUL-terminated.
struct Span {
    const char *text;
    size_t length;
};

bool release_valid(Span release);

// Negative, zero or positive as `a` ranks before, equal to or after `b`. Texts that are not release
// identifiers are compared by the same rule, with their pieces cut at '.', '-' and '_'.
int release_compare(Span a, Span b);

bool spec_valid(Span spec);

// True when `release` is a release identifier that satisfies some alternative of the valid `spec`.
bool spec_accepts(Span spec, Span release);

// Release identifiers and version specifications through the library's three functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strov.h"

namespace {

TEST(ValidVersionString, AcceptsWellFormedSpecifications) {
    const char *valid[] = {
        "1", "1.2", "01.002", "a", "b11", "4.2.0_03-b11", "1.5*", "1.5+", "1.4.2+&1.4*", "1.4 1.5",
        "1.4* 1.5+ 9", "1&2&3", "1.2&1.2", "1-2_3.4", "A.b.C", "12345678901234567890123456789",
    };
    // Each spec is printed between quotes so that failures on cases made of spaces or other blanks
    // stay readable.
    for (const char *spec : valid) EXPECT_NE(STROV_ValidVersionString(spec), 0) << '"' << spec << '"';
}

// The rejected texts include blanks at the ends or doubled, empty pieces, a separator at either
// end, a modifier that is doubled or not at the end of its element, separators other than '.', '_'
// and '-', and non-ASCII bytes.
TEST(ValidVersionString, RejectsMalformedSpecifications) {
    const char *invalid[] = {
        "",      " ",     " 1",    "1 ",     "1  2",   "1.",    ".1",   "1..2",  "1.-2",  "-1",  "1_",
        "&1",    "1&",    "1&&2",  "1 &2",   "1& 2",   "1*+",   "1+*",  "1**",   "1++",   "*",   "+",
        "1*.2",  "1+2",   "1.2*3", "1 *",    "1&*",    "1\t2",  "1,2",  "1/2",   "1.2\n", "1.\xc3\xa9",
        "1 2 ",  "&",     "1*&",   "1.5* ",
    };
    for (const char *spec : invalid) EXPECT_EQ(STROV_ValidVersionString(spec), 0) << '"' << spec << '"';
    // A null pointer is rejected in the same way as a malformed text.
    EXPECT_EQ(STROV_ValidVersionString(nullptr), 0);
}

// One release and specification pair, with whether STROV_AcceptableRelease should accept it.
struct AcceptCase {
    const char *release;
    const char *spec;
    bool expected;
};

// Prefix matching works on whole pieces, so "1.20" fails "1.2*" because 20 is not 2. A piece of
// letters ranks after a missing piece, which counts as 0, so "1.2" fails "1.2.b+" while "1.2.b"
// passes "1.2+". Letter case matters, as "b11" against "B11" shows. The last group shows that a
// malformed specification is refused as a whole even when one of its alternatives would fit.
const AcceptCase kAcceptCases[] = {
    // exact: pieces compare as numbers, a missing piece counts as 0, separators do not matter
    {"1.2", "1.2", true},
    {"1.2.0", "1.2", true},
    {"1.2", "1.2.0.0", true},
    {"1.02", "1.2", true},
    {"1_2", "1.2", true},
    {"1.2.1", "1.2", false},
    {"1.2", "1.2.1", false},
    {"1.2.b", "1.2", false},
    {"b11", "B11", false},
    // prefix
    {"1.2", "1.2*", true},
    {"1.2.7", "1.2*", true},
    {"1.02.b", "1.2*", true},
    {"1.20", "1.2*", false},
    {"1.3", "1.2*", false},
    {"1", "1.0*", true},
    {"1", "1.1*", false},
    {"4.2.0_03-b11", "4.2*", true},
    {"4.2.0_03-b11", "4.2.0_03-b1*", false},
    // or later
    {"1.2", "1.2+", true},
    {"1.10", "1.9+", true},
    {"1.8", "1.9+", false},
    {"2", "1.9+", true},
    {"1.9.0_1", "1.9+", true},
    {"4.2.0_03-b11", "4.2.0_03+", true},
    {"4.2.0_03-b11", "4.2.0_04+", false},
    {"1.2", "1.2.b+", false},
    {"1.2.b", "1.2+", true},
    {"1.2.b", "1.2.a+", true},
    {"123456789012345678901234567890", "123456789012345678901234567889+", true},
    {"123456789012345678901234567889", "123456789012345678901234567890+", false},
    {"0001.2", "1.2", true},
    // alternatives and conjunctions
    {"1.6", "1.4* 1.6+", true},
    {"1.4.9", "1.4* 1.6+", true},
    {"1.5", "1.4* 1.6+", false},
    {"1.4.3", "1.4.2+&1.4*", true},
    {"1.4.1", "1.4.2+&1.4*", false},
    {"1.5", "1.4.2+&1.4*", false},
    {"1.5", "1.3 1.4 1.5", true},
    // the launcher's own release
    {"4.2.0_03-b11", "4.2.0_03-b11", true},
    {"4.2.0_03-b11", "4.1+&4.2.0* 5", true},
    // not a release identifier, or a specification that is not well formed even if an alternative fits
    {"", "1+", false},
    {"1..2", "1+", false},
    {"1.2 ", "1+", false},
    {"1.2*", "1+", false},
    {"1.2", "1.2  1.3", false},
    {"1.2", "1.2 1.3&", false},
    {"1.2", "", false},
};

TEST(AcceptableRelease, MatchesExactPrefixAndLaterSpecifications) {
    for (const AcceptCase &c : kAcceptCases) {
        // The comparison with 0 turns any nonzero result into true, because the function's truth
        // value is an int.
        EXPECT_EQ(STROV_AcceptableRelease(c.release, c.spec) != 0, c.expected)
            << "release \"" << c.release << "\" spec \"" << c.spec << '"';
    }
}

TEST(AcceptableRelease, NullTextsAreNeverAcceptable) {
    // A null release or a null specification gives 0.
    EXPECT_EQ(STROV_AcceptableRelease(nullptr, "1+"), 0);
    EXPECT_EQ(STROV_AcceptableRelease("1", nullptr), 0);
}

// Reduces a result to -1, 0 or 1, so the tests compare only the direction of an ordering and not
// its size; Sign(-7) is 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// Strictly increasing releases.
const std::vector<std::string> kOrdered = {
    "0.9",          "1",          "1.0.1",          "1.2",      "1.2.0a", "1.2.1", "1.2.9", "1.2.10",
    "1.2.b",        "1.10",       "4.2.0_03-b11",   "4.2.0_03-b9", "4.2.0_04", "4.2.0_10", "10",
    "99999999999999999999", "100000000000000000000", "A", "a", "b",
};

// The test compares every ordered pair of kOrdered, including each entry with itself. This checks
// symmetry and equality as well as order. The list puts "4.2.0_03-b11" before "4.2.0_03-b9", so
// those pieces compare as text. It also puts 99999999999999999999 before 100000000000000000000,
// both above the 64-bit range, so the comparison must not rely on parsing pieces into a uint64_t.
TEST(ExactVersionId, OrdersReleasesPieceByPiece) {
    for (size_t i = 0; i < kOrdered.size(); i++) {
        for (size_t j = 0; j < kOrdered.size(); j++) {
            // The expected sign comes from the two indices: an entry listed earlier ranks lower.
            int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(Sign(STROV_ExactVersionId(kOrdered[i].c_str(), kOrdered[j].c_str())), expected)
                << kOrdered[i] << " vs " << kOrdered[j];
        }
    }
}

TEST(ExactVersionId, RanksEqualWhatDiffersOnlyInZerosAndSeparators) {
    const char *equal[][2] = {
        {"1.2", "1.2.0"}, {"1.2", "1_2"}, {"1.2", "1-2"}, {"1.02", "1.2"}, {"1.2.00", "1.2"},
        {"0", "0.0.0"}, {"007", "7"}, {"4.2.0_03-b11", "4.2.0.3_b11"},
    };
    // Both orders are checked, so equality must hold from either side.
    for (auto &pair : equal) {
        EXPECT_EQ(STROV_ExactVersionId(pair[0], pair[1]), 0) << pair[0] << " vs " << pair[1];
        EXPECT_EQ(STROV_ExactVersionId(pair[1], pair[0]), 0) << pair[1] << " vs " << pair[0];
    }
}

// A null text ranks like an empty one, which equals "0" because missing pieces count as 0. The
// empty piece in "1..2" counts as 0 as well, even though STROV_AcceptableRelease refuses that
// text.
TEST(ExactVersionId, ComparesTextsThatAreNoReleaseByTheSameRule) {
    EXPECT_EQ(STROV_ExactVersionId(nullptr, ""), 0);
    EXPECT_EQ(STROV_ExactVersionId(nullptr, "0"), 0);
    EXPECT_LT(STROV_ExactVersionId(nullptr, "1"), 0);
    EXPECT_GT(STROV_ExactVersionId("1", nullptr), 0);
    EXPECT_EQ(STROV_ExactVersionId("1..2", "1.0.2"), 0);
}

TEST(VersionFunctions, AgreeWithEachOther) {
    // For releases r and s: r is acceptable to "s" exactly when they rank equal, to "s+" exactly when r
    // ranks equal or later, and "s*" accepts r only when r ranks equal or later.
    for (const std::string &r : kOrdered) {
        for (const std::string &s : kOrdered) {
            SCOPED_TRACE(r + " against " + s);
            int order = STROV_ExactVersionId(r.c_str(), s.c_str());
            // Every kOrdered entry must itself be a valid specification, so that the checks below
            // test ordering and not malformation.
            ASSERT_NE(STROV_ValidVersionString(s.c_str()), 0);
            EXPECT_EQ(STROV_AcceptableRelease(r.c_str(), s.c_str()) != 0, order == 0);
            EXPECT_EQ(STROV_AcceptableRelease(r.c_str(), (s + "+").c_str()) != 0, order >= 0);
            // Only one direction holds for "*": a prefix match implies equal or later, but "1.3"
            // is later than "1.2" and still fails "1.2*".
            if (STROV_AcceptableRelease(r.c_str(), (s + "*").c_str())) {
                EXPECT_GE(order, 0);
            }
            // Adding "s+" to "s*" with '&' changes nothing, since any release that fits the prefix
            // already ranks equal or later.
            EXPECT_EQ(STROV_AcceptableRelease(r.c_str(), (s + "+&" + s + "*").c_str()) != 0,
                      STROV_AcceptableRelease(r.c_str(), (s + "*").c_str()) != 0);
        }
    }
}

}  // namespace

/*
 * Checks parsing, printing and ordering of semantic versions. Rejected texts go through a helper
 * that returns the exception's message, and accepted ones must print back unchanged. The ordering
 * tests build versions from literals and compare them through the operators and compareTo, then
 * check that equality agrees with hashing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/updates/semantic_version.h"
#include "data/updates/update_manifest_exception.h"
#include "support/qt/qt_printers.h"

using namespace nivora;

namespace {

SemanticVersion v(const char *text)
{
    return SemanticVersion::parse(QString::fromUtf8(text));
}

// The message of the UpdateManifestException that parsing raises; fails the
// test when parsing succeeds or raises something else.
QString rejection(const QString &text)
{
    try {
        SemanticVersion::parse(text);
    } catch (const UpdateManifestException &error) {
        // The code is checked here so that callers have just the message to compare. A wrong code
        // is recorded without stopping, and the message is still returned.
        EXPECT_EQ(error.code(), UpdateManifestErrorCode::invalidField);
        return error.message();
    }
    // ADD_FAILURE does not leave the function, so an empty string follows and the caller's
    // comparison fails too.
    ADD_FAILURE() << "accepted " << text.toStdString();
    return {};
}

class RejectedVersion : public testing::TestWithParam<const char *> {};

TEST_P(RejectedVersion, IsInvalidWithTheTextQuoted)
{
    const QString text = QString::fromUtf8(GetParam());
    EXPECT_EQ(rejection(text), QStringLiteral("Invalid semantic version: ") + text);
}

// A trailing line feed matters: a pattern end that also matches before a final
// newline would let "1.0.0\n" through into directory names.
INSTANTIATE_TEST_SUITE_P(Texts, RejectedVersion,
                         testing::Values("1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.00", "v1.0.0", " 1.0.0",
                                         "1.0.0 ", "1.0.0\n", "", "1.0.0-", "1.0.0+", "1.0.0-a..b",
                                         "1.0.0-beta_1", "1.0.0-é", "1.0.0+build+2", "１.0.0",
                                         "9223372036854775808.0.0"));

TEST(SemanticVersion, NumericPrereleaseWithLeadingZeroIsRejected)
{
    // These have the right overall shape, but a prerelease identifier made of digits alone starts
    // with a zero. They get their own message, without the text quoted, hence the separate test.
    for (const char *text : {"1.0.0-01", "1.0.0-alpha.007", "1.0.0-00"}) {
        EXPECT_EQ(rejection(QString::fromUtf8(text)),
                  QStringLiteral("Numeric prerelease identifiers may not contain leading zeroes."))
            << text;
    }
}

class AcceptedVersion : public testing::TestWithParam<const char *> {};

TEST_P(AcceptedVersion, PrintsBackTheSameText)
{
    const QString text = QString::fromUtf8(GetParam());
    EXPECT_EQ(SemanticVersion::parse(text).toString(), text);
}

// Identifiers such as 0a and 01a may start with a zero because a letter makes them alphanumeric,
// and the build part +007 has no such rule. The last major number is the largest signed 64-bit
// value; one more is in the rejected list.
INSTANTIATE_TEST_SUITE_P(Texts, AcceptedVersion,
                         testing::Values("0.0.0", "1.0.0-0", "1.0.0-0a", "1.0.0-x.01a", "1.2.3+build.7",
                                         "10.20.30-rc.1+exp.sha.5114f85", "1.0.0-x-y-z.--",
                                         "1.0.0+0.build.1-rc.10000aaa-kk-0.1", "1.0.0+007",
                                         "9223372036854775807.0.0"));

TEST(SemanticVersion, ComponentsAreSplitOut)
{
    const SemanticVersion version = v("10.20.30-rc.1+exp.sha.5114f85");
    EXPECT_EQ(version.major(), 10);
    EXPECT_EQ(version.minor(), 20);
    EXPECT_EQ(version.patch(), 30);
    EXPECT_EQ(version.prerelease(), QStringList({QStringLiteral("rc"), QStringLiteral("1")}));
    EXPECT_EQ(version.build(), QStringLiteral("exp.sha.5114f85"));
    // Without a build part the optional is empty, not an empty string.
    EXPECT_FALSE(v("1.0.0").build().has_value());
    EXPECT_TRUE(v("1.0.0").prerelease().isEmpty());
}

TEST(SemanticVersion, PrecedenceChainHoldsPairwise)
{
    // The entries must stay in strictly ascending order, because the loops use the index as the
    // expected rank. The 12 texts give 144 ordered pairs, each text with itself included.
    const char *chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.9", "1.0.10", "1.1.0", "2.0.0"};
    const int count = static_cast<int>(std::size(chain));
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            const SemanticVersion a = v(chain[i]);
            const SemanticVersion b = v(chain[j]);
            EXPECT_EQ(a < b, i < j) << chain[i] << " < " << chain[j];
            EXPECT_EQ(a > b, i > j) << chain[i] << " > " << chain[j];
            EXPECT_EQ(a == b, i == j) << chain[i] << " == " << chain[j];
            EXPECT_EQ(a <= b, i <= j) << chain[i] << " <= " << chain[j];
            // compareTo may return any magnitude, so both sides are reduced to a sign. For i = 2
            // and j = 5 the right side is 0 - 1 = -1, which any negative result matches.
            EXPECT_EQ((a.compareTo(b) > 0) - (a.compareTo(b) < 0), (i > j) - (i < j));
        }
    }
}

TEST(SemanticVersion, PrereleaseTextsCompareByCodeUnits)
{
    // Upper case sorts first: R is 0x52 and r is 0x72. A comparison that ignores case would fail
    // here.
    EXPECT_LT(v("1.0.0-RC.1"), v("1.0.0-rc.1"));
    EXPECT_LT(v("1.0.0-Z"), v("1.0.0-a"));
    // A numeric identifier ranks below any alphanumeric one.
    EXPECT_LT(v("1.0.0-999"), v("1.0.0-a"));
    // The letter makes 1a alphanumeric, so it ranks above the number 1.
    EXPECT_LT(v("1.0.0-1"), v("1.0.0-1a"));
}

TEST(SemanticVersion, NumericIdentifiersCompareAsNumbersBeyond64Bits)
{
    EXPECT_LT(v("1.0.0-alpha.9"), v("1.0.0-alpha.10"));
    // As text, 9999 would sort after a number starting with 1, so length has to count before
    // digits.
    EXPECT_LT(v("1.0.0-9999"), v("1.0.0-18446744073709551616"));
    // These are 2^64 - 1 and 2^64. Wrapping to 64 bits would turn the second into 0 and reverse
    // the order, and a double would make them equal.
    EXPECT_LT(v("1.0.0-18446744073709551615"), v("1.0.0-18446744073709551616"));
    EXPECT_EQ(v("1.0.0-18446744073709551616"), v("1.0.0-18446744073709551616"));
}

TEST(SemanticVersion, BuildPartIsIgnoredByEqualityAndHashButPrinted)
{
    const SemanticVersion withBuild = v("1.2.3+build.7");
    const SemanticVersion plain = v("1.2.3");
    EXPECT_EQ(withBuild, plain);
    EXPECT_EQ(withBuild.compareTo(plain), 0);
    // Versions that compare equal must hash equally, or a hash container could hold both or miss a
    // lookup.
    EXPECT_EQ(qHash(withBuild), qHash(plain));
    EXPECT_EQ(std::hash<SemanticVersion>()(withBuild), std::hash<SemanticVersion>()(plain));
    EXPECT_NE(withBuild.toString(), plain.toString());
}

} // namespace

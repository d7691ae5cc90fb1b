/*
 * Feeds texts to parseUtcTimestamp and checks either the canonical text formatUtcTimestamp gives
 * for the parsed instant or that the parse yields nothing. Two parameterised suites split the
 * cases: one pairs an accepted spelling with its canonical form, the other lists texts to refuse.
 * Each entry runs as its own test, so one failing spelling doesn't hide the rest.
 */
#include <gtest/gtest.h>

#include "data/updates/utc_timestamp.h"
#include "support/qt/qt_printers.h"

using namespace nivora;

namespace {

struct AcceptedTimestamp {
    const char *text;
    const char *written; // how formatUtcTimestamp writes the same instant
};

class AcceptedUtcTimestamp : public testing::TestWithParam<AcceptedTimestamp> {};

// The instant is checked through its written form, and that form is then parsed again, so
// canonical text has to lead back to the same instant.
TEST_P(AcceptedUtcTimestamp, ParsesToTheInstantAndWritesItCanonically)
{
    const auto parsed = parseUtcTimestamp(QString::fromUtf8(GetParam().text));
    // Stops here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(parsed.has_value());
    const QString written = formatUtcTimestamp(*parsed);
    EXPECT_EQ(written, QString::fromUtf8(GetParam().written));
    EXPECT_EQ(parseUtcTimestamp(written), parsed);
}

// The written fraction has three digits when whole milliseconds suffice and six otherwise: ",5"
// becomes ".500", while ".250123" stays as it is. Years outside four digits are written with a
// sign and six digits, so "-0001" becomes "-000001".
INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedUtcTimestamp,
    testing::Values(AcceptedTimestamp{"2025-03-01T08:30:00Z", "2025-03-01T08:30:00.000Z"},
                    AcceptedTimestamp{"2025-03-01T08:30:00.250Z", "2025-03-01T08:30:00.250Z"},
                    AcceptedTimestamp{"2025-03-01T08:30:00.250123Z", "2025-03-01T08:30:00.250123Z"},
                    // Digits beyond the microsecond are dropped.
                    AcceptedTimestamp{"2025-03-01T08:30:00.123456789Z", "2025-03-01T08:30:00.123456Z"},
                    AcceptedTimestamp{"2025-03-01T08:30:00,5Z", "2025-03-01T08:30:00.500Z"},
                    AcceptedTimestamp{"20250301T083000Z", "2025-03-01T08:30:00.000Z"},
                    AcceptedTimestamp{"2025-03-01 08:30Z", "2025-03-01T08:30:00.000Z"},
                    AcceptedTimestamp{"2025-03-01T08Z", "2025-03-01T08:00:00.000Z"},
                    AcceptedTimestamp{"2025-03-01T08:30:00 Z", "2025-03-01T08:30:00.000Z"},
                    AcceptedTimestamp{"2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000Z"},
                    AcceptedTimestamp{"1969-12-31T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z"},
                    AcceptedTimestamp{"+2025-03-01T08:30:00Z", "2025-03-01T08:30:00.000Z"},
                    AcceptedTimestamp{"+010000-01-01T00:00:00Z", "+010000-01-01T00:00:00.000Z"},
                    AcceptedTimestamp{"-0001-03-01T00:00:00Z", "-000001-03-01T00:00:00.000Z"}));

class RejectedUtcTimestamp : public testing::TestWithParam<const char *> {};

TEST_P(RejectedUtcTimestamp, GivesNothing)
{
    EXPECT_FALSE(parseUtcTimestamp(QString::fromUtf8(GetParam())).has_value());
}

// Near misses of the accepted forms: an offset instead of Z, a lower-case z, a missing time or
// zone, surrounding white space, a point with no digits after it, fields outside the calendar or
// clock, short fields, a six-digit year without a sign, and full-width digits.
INSTANTIATE_TEST_SUITE_P(Texts, RejectedUtcTimestamp,
                         testing::Values("2025-03-01T08:30:00+00:00", "2025-03-01T08:30:00z", "2025-03-01T08:30:00",
                                         "2025-03-01", "2025-03-01Z", "2025-03-01T08:30:00Z\n",
                                         " 2025-03-01T08:30:00Z", "2025-03-01T08:30:00.Z", "2025-13-01T08:30:00Z",
                                         "2025-00-10T08:30:00Z", "2025-02-29T08:30:00Z", "2025-04-31T08:30:00Z",
                                         "2025-03-01T24:00:00Z", "2025-03-01T08:60:00Z", "2025-03-01T08:30:60Z",
                                         "25-03-01T08:30:00Z", "2025-3-01T08:30:00Z", "2025-03-01T8:30:00Z",
                                         "999999-01-01T00:00:00Z", "２０２５-03-01T08:30:00Z"));

} // namespace

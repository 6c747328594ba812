// The inspector's dates: encoded times read as UTC seconds in the forms a
// certificate uses and no others, their RFC 3339 text, whole days rounded
// down, and the --expires-within rule.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "dates.h"

namespace {

using inspect::Time;

// Fills in the tag and text as given, with no check, so that malformed times can be built as
// easily as good ones.
Time time(uint8_t tag, const std::string& text) {
    Time t;
    t.tag = tag;
    t.text = text;
    return t;
}

// One row of the table below. The seconds and rfc3339 fields count only when read is true; rows
// expected to be refused carry 0 and nullptr as fillers.
struct TimeCase {
    const char* name;
    Time time;
    bool read;
    int64_t seconds;
    const char* rfc3339;
};

TEST(Dates, TimesAreReadInTheFormsOfACertificateOnly) {
    // Two-digit years split at 50: 49 gives 2049 and 50 gives 1950. The 1950 row is 20 years
    // before the epoch, 7305 days with five leap days, hence -7305 * 86400 = -631152000, which
    // covers negative seconds. The year 2000 has a leap day because 400 divides it; 2100 does not.
    const std::vector<TimeCase> CASES = {
        {"UTCTime", time(0x17, "250601000000Z"), true, 1748736000, "2025-06-01T00:00:00Z"},
        {"UTCTime 49 is 2049", time(0x17, "491231235959Z"), true, 2524607999, "2049-12-31T23:59:59Z"},
        {"UTCTime 50 is 1950", time(0x17, "500101000000Z"), true, -631152000, "1950-01-01T00:00:00Z"},
        {"the epoch", time(0x17, "700101000000Z"), true, 0, "1970-01-01T00:00:00Z"},
        {"GeneralizedTime 9999", time(0x18, "99991231235959Z"), true, 253402300799, "9999-12-31T23:59:59Z"},
        {"a leap day", time(0x18, "20000229120000Z"), true, 951825600, "2000-02-29T12:00:00Z"},
        {"no leap day in 2100", time(0x18, "21000229000000Z"), false, 0, nullptr},
        {"February 30", time(0x17, "240230000000Z"), false, 0, nullptr},
        {"month 13", time(0x17, "241301000000Z"), false, 0, nullptr},
        {"day 0", time(0x17, "240100000000Z"), false, 0, nullptr},
        {"hour 24", time(0x17, "240101240000Z"), false, 0, nullptr},
        {"second 60", time(0x17, "240101000060Z"), false, 0, nullptr},
        {"no seconds", time(0x17, "2401010000Z"), false, 0, nullptr},
        {"a zone offset", time(0x17, "240101000000+0100"), false, 0, nullptr},
        {"no Z", time(0x17, "240101000000"), false, 0, nullptr},
        {"fractions of a second", time(0x18, "20240101000000.5Z"), false, 0, nullptr},
        {"a letter among the digits", time(0x17, "2401O1000000Z"), false, 0, nullptr},
        {"GeneralizedTime digits under the UTCTime tag", time(0x17, "20240101000000Z"), false, 0, nullptr},
        {"another tag", time(0x13, "240101000000Z"), false, 0, nullptr},
        {"empty", time(0x17, ""), false, 0, nullptr},
    };
    for (const TimeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        int64_t seconds = 0;
        ASSERT_EQ(inspect::utcSeconds(c.time, &seconds), c.read);
        // Refused rows stop here, so their nullptr never reaches the string comparison.
        if (!c.read) continue;
        EXPECT_EQ(seconds, c.seconds);
        char text[inspect::RFC3339_SIZE];
        EXPECT_STREQ(inspect::rfc3339(seconds, text), c.rfc3339);
    }
}

// Every day from 1950 to 2199 at a time that moves on, against timegm and
// gmtime_r, and the text read back.
TEST(Dates, EveryDayAgreesWithTheCLibrary) {
    for (int year = 1950; year < 2200; ++year) {
        // Runs to 366 so that 31 December of a leap year is reached.
        for (int day = 0; day < 366; ++day) {
            std::tm tm = {};
            tm.tm_year = year - 1900;
            // The month stays January and the day runs past 31, leaving timegm to carry it over:
            // day 31 becomes 32 January, which is 1 February.
            tm.tm_mday = 1 + day;
            // The three remainders stay within their ranges, so the time never carries into
            // another day. Day 100 gives 04:40:40.
            tm.tm_hour = day % 24;
            tm.tm_min = (day * 7) % 60;
            tm.tm_sec = (day * 13) % 60;
            const time_t expected = timegm(&tm);  // normalises tm
            // In a common year day 365 lands on 1 January of the next year, which is skipped here.
            if (tm.tm_year != year - 1900) continue;
            char digits[16];
            // Has to follow timegm, since only then do the month and day hold real calendar
            // values. The 14 digits and the terminator fit in the 16 bytes.
            std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", year, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
            int64_t seconds = 0;
            // The four-digit form is needed because two-digit years end at 2049.
            ASSERT_TRUE(inspect::utcSeconds(time(0x18, std::string(digits) + "Z"), &seconds)) << digits;
            ASSERT_EQ(seconds, static_cast<int64_t>(expected)) << digits;
            char text[inspect::RFC3339_SIZE], want[32];
            std::strftime(want, sizeof want, "%Y-%m-%dT%H:%M:%SZ", &tm);
            ASSERT_STREQ(inspect::rfc3339(seconds, text), want);
        }
    }
}

TEST(Dates, TheMomentOfAtIsAUtcTimeWithoutItsZ) {
    int64_t seconds = 0;
    ASSERT_TRUE(inspect::momentSeconds("300101000000", &seconds));
    EXPECT_EQ(seconds, 1893456000);
    // Refused in turn for month 13, for missing seconds and for a Z that this form does not take.
    EXPECT_FALSE(inspect::momentSeconds("301301000000", &seconds));
    EXPECT_FALSE(inspect::momentSeconds("3001010000", &seconds));
    EXPECT_FALSE(inspect::momentSeconds("300101000000Z", &seconds));
}

TEST(Dates, DaysAreWholeAndRoundedDown) {
    struct Case {
        int64_t from, to, days;
    };
    // The negative rows tell rounding down from C++ division, which truncates towards zero: -1
    // second is -1 day, not 0, and -86401 seconds is -2 days, not -1.
    for (const Case& c : std::vector<Case>{{0, 0, 0}, {0, 86399, 0}, {0, 86400, 1}, {0, -1, -1}, {0, -86400, -1},
                                           {0, -86401, -2}, {100, 100 + 10 * 86400, 10}})
        EXPECT_EQ(inspect::daysBetween(c.from, c.to), c.days) << c.from << " " << c.to;
}

// --expires-within DAYS: fewer than DAYS whole days left, a moment outside
// the period, or a period not read.
TEST(Dates, ExpiresWithinTheDaysOrOutsideThePeriod) {
    const Time notBefore = time(0x17, "250101000000Z"), notAfter = time(0x17, "250201000000Z");
    int64_t january15 = 0;
    ASSERT_TRUE(inspect::momentSeconds("250115000000", &january15));
    const inspect::Period p = inspect::periodAt(notBefore, notAfter, january15);
    ASSERT_TRUE(p.read);
    // From 15 January to 1 February is 17 days.
    EXPECT_EQ(p.daysLeft, 17);
    EXPECT_FALSE(p.outside);
    // The limit is strict: 17 days left is fewer than 18 but not fewer than 17.
    EXPECT_TRUE(inspect::expiresWithin(p, january15, 18));
    EXPECT_FALSE(inspect::expiresWithin(p, january15, 17));
    EXPECT_FALSE(inspect::expiresWithin(p, january15, 0));
    // These are 16 December 2024 and 14 February 2025, one on each side of the period, so the days
    // left become 17 + 30 = 47 and 17 - 30 = -13.
    const int64_t before = january15 - 30 * 86400, after = january15 + 30 * 86400;
    const inspect::Period early = inspect::periodAt(notBefore, notAfter, before);
    EXPECT_TRUE(early.outside);
    EXPECT_EQ(early.daysLeft, 47);
    // With 47 days left the count alone would not report it at a limit of 0; being outside the
    // period does.
    EXPECT_TRUE(inspect::expiresWithin(early, before, 0));
    const inspect::Period late = inspect::periodAt(notBefore, notAfter, after);
    EXPECT_TRUE(late.outside);
    EXPECT_EQ(late.daysLeft, -13);
    EXPECT_TRUE(inspect::expiresWithin(late, after, 0));
    // Only the start lacks its seconds; one unreadable end is enough to leave the whole period
    // unread, and it is then reported even at a limit of 0.
    const inspect::Period unread = inspect::periodAt(time(0x17, "2501010000Z"), notAfter, january15);
    EXPECT_FALSE(unread.read);
    EXPECT_TRUE(inspect::expiresWithin(unread, january15, 0));
}

}  // namespace

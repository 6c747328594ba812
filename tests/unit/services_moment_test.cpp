// The current moment's digits are written from the day count, not by the C
// library: every time from 1970 on must give what the C library's UTC
// conversion gives (as far as this platform's time_t reaches).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "services/validity.h"

namespace {

// YYYYMMDDHHMMSS by the C library's conversion, as the digits were made before.
std::string libraryDigits(std::time_t t) {
    const std::tm* utc = std::gmtime(&t);
    if (!utc) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc->tm_year + 1900, utc->tm_mon + 1,
                  utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec);
    return std::string(text, 14);
}

std::string digits(std::time_t t) { return certpick::momentFromTime(t).digits; }

// The last second compared: 2999-12-31T23:59:59Z, or where a 32-bit time_t ends.
constexpr int64_t LAST = sizeof(std::time_t) >= 8 ? 32503679999 : 2147483647;

TEST(MomentFromTime, AgreesWithTheCLibraryFrom1970To2999) {
    // Day boundaries, leap days of 2000, 2004 and 2096, the non-leap 2100.
    const int64_t fixed[] = {0,          59,         86399,      86400,      951782400,  951868799,  951868800,
                             1078012800, 2147483647, 4012156800, 4107456000, 4107542399, 32503679999};
    for (int64_t t : fixed)
        if (t <= LAST) EXPECT_EQ(digits(static_cast<std::time_t>(t)), libraryDigits(static_cast<std::time_t>(t))) << t;
    std::mt19937_64 random(20270101);
    std::uniform_int_distribution<int64_t> anyTime(0, LAST);
    for (int i = 0; i < 200000; ++i) {
        const std::time_t t = static_cast<std::time_t>(anyTime(random));
        ASSERT_EQ(digits(t), libraryDigits(t)) << t;
    }
}

TEST(MomentFromTime, EndsOfTheDayCount) {
    const struct {
        int64_t time;
        const char* digits;
    } cases[] = {
        {0, "19700101000000"},
        {1798761600, "20270101000000"},
        {253402300799, "99991231235959"},  // the last second the day count writes
    };
    for (const auto& c : cases)
        if (c.time <= LAST) EXPECT_STREQ(certpick::momentFromTime(static_cast<std::time_t>(c.time)).digits, c.digits);
}

}  // namespace

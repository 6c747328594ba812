/*
 * Breaks a time_t down with the platform's reentrant calls and encodes the result as UTCTime.
 */
#include "moments.h"

#include <cstdio>

#include "der_builder.h"

namespace fixture {

std::tm brokenDown(std::time_t at, bool local) {
    std::tm t{};
#if defined(_WIN32)
    if (local) localtime_s(&t, &at);
    else gmtime_s(&t, &at);
#else
    if (local) localtime_r(&at, &t);
    else gmtime_r(&at, &t);
#endif
    return t;
}

Bytes utcTimeOf(const std::tm& t) {
    char digits[32];
    // tm_year counts from 1900 and tm_mon from 0: 2030 gives 130, written 30.
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02dZ", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return utcTime(digits);
}

}  // namespace fixture

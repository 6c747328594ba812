// Times around the clock for the tests of the validity check: a moment
// broken down in UTC or in the process's local zone, and the UTCTime that
// writes it, as a certificate's validity carries it.
#ifndef CERTPICK_TESTS_MOMENTS_H
#define CERTPICK_TESTS_MOMENTS_H

#include <cstdint>
#include <ctime>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// `at` broken down in UTC, or in the local zone (TZ) when `local` is true.
std::tm brokenDown(std::time_t at, bool local);

// The UTCTime element (tag 0x17) of `t`: YYMMDDHHMMSSZ.
Bytes utcTimeOf(const std::tm& t);

}  // namespace fixture

#endif

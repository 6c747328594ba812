// Certificate dates in UTC: an encoded UTCTime or GeneralizedTime as
// seconds since 1970-01-01T00:00:00Z, its RFC 3339 text, and the whole days
// from a moment to a certificate's notAfter. Plain arithmetic on digits: no
// locale, no time zone, no allocation.
#ifndef CERTPICK_TOOLS_DATES_H
#define CERTPICK_TOOLS_DATES_H

#include <cstdint>
#include <string>

#include "der_walk.h"

namespace inspect {

// The seconds of a Time of the form a certificate uses: UTCTime
// YYMMDDHHMMSSZ (YY from 50 as 19YY, else 20YY) or GeneralizedTime
// YYYYMMDDHHMMSSZ, every field in its range. False for any other form (no
// seconds, a zone offset, fractions, a day past the month's end).
bool utcSeconds(const Time& time, int64_t* seconds);

// The moment YYMMDDHHMMSS that --at takes, read as the library reads a
// caller's moment (an UTCTime without its Z); false when it is no date.
bool momentSeconds(const std::string& moment, int64_t* seconds);

// "YYYY-MM-DDTHH:MM:SSZ" of seconds from year 0 to 9999, written into
// `out` (21 octets with the terminating zero); returns its 20 characters.
constexpr size_t RFC3339_SIZE = 21;
const char* rfc3339(int64_t seconds, char out[RFC3339_SIZE]);

// Whole days from `from` to `to`, rounded down: -1 a second after `to`.
int64_t daysBetween(int64_t from, int64_t to);

// The validity period as the inspector reads it, at a reference moment.
struct Period {
    bool read = false;  // both dates are in the form utcSeconds reads
    int64_t notBefore = 0, notAfter = 0;
    int64_t daysLeft = 0;  // daysBetween(moment, notAfter)
    bool outside = false;  // the moment lies before notBefore or after notAfter
};
Period periodAt(const Time& notBefore, const Time& notAfter, int64_t moment);

// --expires-within: true when the period is not read, the moment lies
// outside it, or fewer than `days` whole days of it are left.
bool expiresWithin(const Period& period, int64_t moment, int64_t days);

}  // namespace inspect

#endif

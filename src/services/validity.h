// The validity-period check (GetPreCertVerified) below its export: the
// moments it compares and how they are made.
#ifndef CERTPICK_SERVICES_VALIDITY_H
#define CERTPICK_SERVICES_VALIDITY_H

#include <cstdint>
#include <ctime>

namespace certpick {

// Room for a validity date as the query delivers it (YYYYMMDDHHMMSS, or
// whatever text the certificate holds), with its terminating zero.
constexpr int32_t VALIDITY_DATE_CAPACITY = 100;

// A moment and the part of a date compared with it: YYYYMMDDHHMMSS.
constexpr int32_t VALIDITY_COMPARED_DIGITS = 14;

// The caller's moment: YYMMDDHHMMSS after the two header octets of an
// encoded UTCTime.
constexpr int32_t VALIDITY_MOMENT_DIGITS = 12;
constexpr int32_t VALIDITY_MOMENT_OFFSET = 2;

// A moment or the compared part of a date, as text with a terminating zero.
struct Moment {
    char digits[VALIDITY_COMPARED_DIGITS + 1];
};

// The first fourteen characters of a date text of `length` characters as
// the query answered it (a zero ends it earlier) into *date; false when they
// are not all digits (a shorter text included).
[[nodiscard]] bool dateMoment(const uint8_t* text, int32_t length, Moment* date);

// The twelve characters that follow the two header octets of checkTime,
// with their century by the UTCTime rule: years 50 to 99 are 1950 to 1999,
// 00 to 49 are 2000 to 2049. False when they are not all digits.
[[nodiscard]] bool momentGiven(const uint8_t* checkTime, Moment* moment);

// The current time in UTC, the time zone of the certificate's dates. The
// conversion keeps its result in the caller's record, so concurrent calls
// do not share it.
Moment momentNow();

// The moment of a time in seconds since 1970 UTC: what momentNow gives for it.
Moment momentFromTime(std::time_t time);

// True when the moment lies within [start, end], both ends included: all
// three with their century, fourteen digits each, so text order is time
// order.
bool momentWithin(const Moment& moment, const Moment& start, const Moment& end);

}  // namespace certpick

#endif

// The century of a validity date. The body walk stores a Time as its text
// without the final Z; a UTCTime then has the twelve characters YYMMDDHHMMSS
// and its century follows from its two year characters, a GeneralizedTime
// carries its own.
#ifndef CERTPICK_CERT_TIME_H
#define CERTPICK_CERT_TIME_H

#include <cstdint>
#include <cstring>

namespace certpick {

// Characters of a stored UTCTime: YYMMDDHHMMSS.
constexpr int32_t UTC_TIME_DIGITS = 12;

// The century of the two year characters at `year` by the UTCTime rule,
// compared as text with "49" octet by octet: "19" when they are greater
// (50 to 99), "20" otherwise (00 to 49).
inline const char* utcTimeCentury(const uint8_t* year) {
    return std::memcmp(year, "49", 2) > 0 ? "19" : "20";
}

}  // namespace certpick

#endif

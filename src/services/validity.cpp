// The validity-period check: a moment against a certificate's validity
// dates, then the split of the certificate when the moment lies inside.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cert/envelope.h"
#include "certpick.h"
#include "der/der.h"
#include "support/arguments.h"

namespace certpick {
namespace {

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

bool allDigits(const char* text, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Fetches item 21 or 22 and keeps its first fourteen characters in *date;
// *sound is false when they are not all digits (a shorter text included).
// Returns the query's result.
int32_t fetchDate(int32_t certLength, const uint8_t* cert, uint32_t item, Moment* date,
                  bool* sound) {
    char text[VALIDITY_DATE_CAPACITY] = {};
    int32_t length = VALIDITY_DATE_CAPACITY;
    int32_t ignored = 0;
    const int32_t result = GetCertInfo(certLength, cert, item, &ignored,
                                       &length, reinterpret_cast<uint8_t*>(text));
    if (result != CERTPICK_OK) return result;
    // The query never reports more than it was given room for, and a text
    // that filled the buffer is reported as 0; either way a zero ends it
    // inside the buffer.
    if (length < 0 || length >= VALIDITY_DATE_CAPACITY) length = 0;
    text[length] = '\0';
    *sound = std::strlen(text) >= static_cast<size_t>(VALIDITY_COMPARED_DIGITS) &&
             allDigits(text, VALIDITY_COMPARED_DIGITS);
    std::memcpy(date->digits, text, VALIDITY_COMPARED_DIGITS);
    date->digits[VALIDITY_COMPARED_DIGITS] = '\0';
    return CERTPICK_OK;
}

// The twelve characters that follow the two header octets of checkTime,
// with their century by the UTCTime rule: years 50 to 99 are 1950 to 1999,
// 00 to 49 are 2000 to 2049. False when they are not all digits.
bool momentGiven(const uint8_t* checkTime, Moment* moment) {
    const char* given = reinterpret_cast<const char*>(checkTime + VALIDITY_MOMENT_OFFSET);
    if (!allDigits(given, VALIDITY_MOMENT_DIGITS)) return false;
    std::memcpy(moment->digits, given[0] >= '5' ? "19" : "20", 2);
    std::memcpy(moment->digits + 2, given, VALIDITY_MOMENT_DIGITS);
    moment->digits[VALIDITY_COMPARED_DIGITS] = '\0';
    return true;
}

// The current time in UTC, the time zone of the certificate's dates, as
// YYYYMMDDHHMMSS. The conversion keeps its result in the caller's record,
// so concurrent calls do not share it.
Moment momentNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    // Wide enough for any field value, so the text is never cut inside the
    // formatting; the first fourteen characters are the moment.
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    Moment moment;
    std::memcpy(moment.digits, text, VALIDITY_COMPARED_DIGITS);
    moment.digits[VALIDITY_COMPARED_DIGITS] = '\0';
    return moment;
}

// True when the moment lies within [start, end], all three with their
// century: fourteen digits each, so text order is time order.
bool momentWithin(const Moment& moment, const Moment& start, const Moment& end) {
    if (std::memcmp(moment.digits, start.digits, VALIDITY_COMPARED_DIGITS) < 0) return false;
    if (std::memcmp(moment.digits, end.digits, VALIDITY_COMPARED_DIGITS) > 0) return false;
    return true;
}

}  // namespace
}  // namespace certpick

using namespace certpick;

extern "C" int32_t CERTPICK_CALL GetPreCertVerified(int32_t certLength, const uint8_t* cert,
                                                    const uint8_t* checkTime,
                                                    int32_t* outBodyLength, uint8_t* outBody,
                                                    int32_t* outAlgorithmLength,
                                                    uint8_t* outAlgorithm,
                                                    int32_t* outSignatureLength,
                                                    uint8_t* outSignature) {
    // A null moment means now; every other pointer is needed.
    if (anyNull(outBodyLength, outBody, outAlgorithmLength, outAlgorithm, outSignatureLength,
                outSignature))
        return CERTPICK_ERR_ARGUMENT;
    Moment start;
    Moment end;
    bool startSound = false;
    bool endSound = false;
    int32_t result = fetchDate(certLength, cert, ITEM_NOT_BEFORE, &start, &startSound);
    if (result != CERTPICK_OK) return result;
    result = fetchDate(certLength, cert, ITEM_NOT_AFTER, &end, &endSound);
    if (result != CERTPICK_OK) return result;

    // A date that is not fourteen digits gives no period to test against.
    if (!startSound || !endSound) return CERTPICK_ERR_NOT_IN_PERIOD;

    Moment moment;
    if (!checkTime) moment = momentNow();
    else if (!momentGiven(checkTime, &moment)) return CERTPICK_ERR_NOT_IN_PERIOD;
    if (!momentWithin(moment, start, end)) return CERTPICK_ERR_NOT_IN_PERIOD;

    // The query has already split this certificate within certLength, so the
    // split here stays inside it too; the caller's buffers are sized as the
    // split requires, as for CerExpand.
    const int32_t split = expandCertificate(cursorOver(cert, certLength),
                                            OctetOutput{outBody, INT32_MAX, outBodyLength},
                                            OctetOutput{outAlgorithm, INT32_MAX, outAlgorithmLength},
                                            OctetOutput{outSignature, INT32_MAX, outSignatureLength});
    if (split != CERTPICK_OK) return CERTPICK_STAGE_ENVELOPE + split;
    return CERTPICK_OK;
}

// The validity-period check: a moment against a certificate's validity
// dates, both taken from one decoding by the internal query, then the split
// of the certificate when the moment lies inside.
#include "services/validity.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cert/envelope.h"
#include "cert/time.h"
#include "certpick.h"
#include "der/der.h"
#include "query/query.h"
#include "support/arguments.h"
#include "support/stage.h"

namespace certpick {
namespace {

bool allDigits(const char* text, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

bool dateMoment(const uint8_t* text, int32_t length, Moment* date) {
    char copy[VALIDITY_DATE_CAPACITY] = {};
    // The query never reports more than it was given room for; a zero ends
    // the text inside the buffer either way.
    if (length < 0 || length >= VALIDITY_DATE_CAPACITY) length = 0;
    if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    const bool sound = std::strlen(copy) >= static_cast<size_t>(VALIDITY_COMPARED_DIGITS) &&
                       allDigits(copy, VALIDITY_COMPARED_DIGITS);
    std::memcpy(date->digits, copy, VALIDITY_COMPARED_DIGITS);
    date->digits[VALIDITY_COMPARED_DIGITS] = '\0';
    return sound;
}

bool momentGiven(const uint8_t* checkTime, Moment* moment) {
    const uint8_t* given = checkTime + VALIDITY_MOMENT_OFFSET;
    if (!allDigits(reinterpret_cast<const char*>(given), VALIDITY_MOMENT_DIGITS)) return false;
    std::memcpy(moment->digits, utcTimeCentury(given), 2);
    std::memcpy(moment->digits + 2, given, VALIDITY_MOMENT_DIGITS);
    moment->digits[VALIDITY_COMPARED_DIGITS] = '\0';
    return true;
}

namespace {

// Two decimal digits of a value below 100.
void putTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// The moment of a time from 1970 to 9999 in UTC, as YYYYMMDDHHMMSS, by the
// Gregorian calendar's day count: the common case, without the C library's
// conversion and formatting on every call.
bool momentOfModernTime(std::time_t now, Moment* moment) {
    constexpr int64_t SECONDS_PER_DAY = 86400;
    constexpr int64_t DAYS_TO_10000 = 2932897;  // 1970-01-01 to 10000-01-01
    const int64_t seconds = static_cast<int64_t>(now);
    if (seconds < 0 || seconds / SECONDS_PER_DAY >= DAYS_TO_10000) return false;
    const int64_t days = seconds / SECONDS_PER_DAY;
    const int daySeconds = static_cast<int>(seconds % SECONDS_PER_DAY);
    // Days since 0000-03-01 in 400-year eras of 146097 days; March first,
    // so that the leap day ends the year.
    const int64_t shifted = days + 719468;
    const int64_t era = shifted / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    char* d = moment->digits;
    putTwoDigits(d, year / 100);
    putTwoDigits(d + 2, year % 100);
    putTwoDigits(d + 4, month);
    putTwoDigits(d + 6, day);
    putTwoDigits(d + 8, daySeconds / 3600);
    putTwoDigits(d + 10, daySeconds / 60 % 60);
    putTwoDigits(d + 12, daySeconds % 60);
    d[VALIDITY_COMPARED_DIGITS] = '\0';
    return true;
}

}  // namespace

Moment momentFromTime(std::time_t now) {
    Moment moment;
    if (momentOfModernTime(now, &moment)) return moment;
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
    std::memcpy(moment.digits, text, VALIDITY_COMPARED_DIGITS);
    moment.digits[VALIDITY_COMPARED_DIGITS] = '\0';
    return moment;
}

Moment momentNow() { return momentFromTime(std::time(nullptr)); }

bool momentWithin(const Moment& moment, const Moment& start, const Moment& end) {
    if (std::memcmp(moment.digits, start.digits, VALIDITY_COMPARED_DIGITS) < 0) return false;
    if (std::memcmp(moment.digits, end.digits, VALIDITY_COMPARED_DIGITS) > 0) return false;
    return true;
}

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

    // Items 21 and 22, as GetCertInfo answers them, from one decoding.
    uint8_t startText[VALIDITY_DATE_CAPACITY] = {};
    uint8_t endText[VALIDITY_DATE_CAPACITY] = {};
    int32_t startLength = 0;
    int32_t endLength = 0;
    int32_t ignored = 0;
    const ItemRequest dates[] = {
        {ITEM_NOT_BEFORE, startText, VALIDITY_DATE_CAPACITY, &startLength, &ignored},
        {ITEM_NOT_AFTER, endText, VALIDITY_DATE_CAPACITY, &endLength, &ignored},
    };
    const int32_t result = queryCertificate(cursorOver(cert, certLength), dates, 2);
    if (result != CERTPICK_OK) return result;

    // A date that is not fourteen digits gives no period to test against.
    Moment start;
    Moment end;
    const bool startSound = dateMoment(startText, startLength, &start);
    const bool endSound = dateMoment(endText, endLength, &end);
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
    return inStage(CERTPICK_STAGE_ENVELOPE, split);
}

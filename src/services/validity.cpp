// The validity-period check: a moment against a certificate's validity
// dates, then the split of the certificate when the moment lies inside.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cert/envelope.h"
#include "certpick.h"
#include "der/der.h"

namespace certpick {
namespace {

// Room for a validity date as the query delivers it (YYYYMMDDHHMMSS, or
// whatever text the certificate holds), with its terminating zero.
constexpr int32_t VALIDITY_DATE_CAPACITY = 100;

// A moment and the part of a date compared with it: YYMMDDHHMMSS.
constexpr int32_t VALIDITY_MOMENT_DIGITS = 12;

// The moment's digits follow the two header octets of an encoded UTCTime.
constexpr int32_t VALIDITY_MOMENT_OFFSET = 2;

// A moment as text: twelve characters and a terminating zero.
struct Moment {
    char digits[VALIDITY_MOMENT_DIGITS + 1];
};

// Fetches item 21 or 22 into `date` as a zero-terminated text and points
// *tail at its last twelve characters, or sets it to null when the text is
// shorter than that. Returns the query's result.
int32_t fetchDate(int32_t certLength, const uint8_t* cert, uint32_t item,
                  char (&date)[VALIDITY_DATE_CAPACITY], const char** tail) {
    uint8_t* text = reinterpret_cast<uint8_t*>(date);
    int32_t length = VALIDITY_DATE_CAPACITY;
    int32_t ignored = 0;
    const int32_t result = GetCertInfo(certLength, cert, item, &ignored, &length, text);
    if (result != CERTPICK_OK) return result;
    // The query never reports more than it was given room for, and a text
    // that filled the buffer is reported as 0; either way a zero ends it
    // inside the buffer.
    if (length < 0 || length >= VALIDITY_DATE_CAPACITY) length = 0;
    date[length] = '\0';
    const int32_t characters = static_cast<int32_t>(std::strlen(date));
    *tail = characters >= VALIDITY_MOMENT_DIGITS ? date + (characters - VALIDITY_MOMENT_DIGITS)
                                                 : nullptr;
    return CERTPICK_OK;
}

// The twelve digits that follow the two header octets of checkTime.
Moment momentGiven(const uint8_t* checkTime) {
    Moment moment;
    std::memcpy(moment.digits, checkTime + VALIDITY_MOMENT_OFFSET, VALIDITY_MOMENT_DIGITS);
    moment.digits[VALIDITY_MOMENT_DIGITS] = '\0';
    return moment;
}

// The local time now as YYMMDDHHMMSS, the year counted from 1900 and
// reduced by 100 from 2000 on. The conversion keeps its result in the
// caller's record, so concurrent calls do not share it.
Moment momentNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    const int year = local.tm_year >= 100 ? local.tm_year - 100 : local.tm_year;
    // Wide enough for any field value, so the text is never cut inside the
    // formatting; the first twelve characters are the moment.
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", year, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    Moment moment;
    std::memcpy(moment.digits, text, VALIDITY_MOMENT_DIGITS);
    moment.digits[VALIDITY_MOMENT_DIGITS] = '\0';
    return moment;
}

// True when the moment lies within [start, end], both texts of at least
// twelve characters compared without their century.
bool momentWithin(const Moment& moment, const char* startTail, const char* endTail) {
    if (std::strncmp(moment.digits, startTail, VALIDITY_MOMENT_DIGITS) < 0) return false;
    if (std::strncmp(moment.digits, endTail, VALIDITY_MOMENT_DIGITS) > 0) return false;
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
    char start[VALIDITY_DATE_CAPACITY];
    char end[VALIDITY_DATE_CAPACITY];
    const char* startTail = nullptr;
    const char* endTail = nullptr;
    int32_t result = fetchDate(certLength, cert, ITEM_NOT_BEFORE, start, &startTail);
    if (result != CERTPICK_OK) return result;
    result = fetchDate(certLength, cert, ITEM_NOT_AFTER, end, &endTail);
    if (result != CERTPICK_OK) return result;

    // A date shorter than a moment gives no period to test against.
    if (startTail == nullptr || endTail == nullptr) return CERTPICK_ERR_NOT_IN_PERIOD;

    const Moment moment = checkTime ? momentGiven(checkTime) : momentNow();
    if (!momentWithin(moment, startTail, endTail)) return CERTPICK_ERR_NOT_IN_PERIOD;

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

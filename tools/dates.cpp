/*
 * Converts between certificate dates, seconds since 1970 and RFC 3339 text, and judges validity
 * periods on those seconds. Parsing checks the tag, the exact length and the range of each field
 * before daysFromCivil makes a day count; rfc3339 runs the same calendar arithmetic backwards. The
 * parsers write their result only on success, so callers must look at the returned flag first.
 */
#include "dates.h"

namespace inspect {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, by
// eras of 400 years (each 146097 days), March first so that February's
// leap day ends the year.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 gives the days before month m: April is
    // 1, so 155 / 5 = 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int64_t year, int month) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : DAYS[month - 1];
}

// The value of n decimal digits at s, or -1 when one is not a digit.
int digits(const char* s, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// MMDDHHMMSS after the year, each field in its range.
bool secondsOf(int64_t year, const char* s, int64_t* seconds) {
    const int month = digits(s, 2), day = digits(s + 2, 2), hour = digits(s + 4, 2), minute = digits(s + 6, 2),
              second = digits(s + 8, 2);
    // The month is tested before daysInMonth uses it as an index, and a -1 from digits fails the
    // lower bounds. A second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    *seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// Rounds down where plain division truncates: floorDiv(-1, 86400) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

void put(char* out, int64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
}

}  // namespace

bool utcSeconds(const Time& time, int64_t* seconds) {
    const std::string& s = time.text;
    if (time.tag == 0x17 && s.size() == 13 && s[12] == 'Z') {
        const int yy = digits(s.data(), 2);
        return yy >= 0 && secondsOf(yy >= 50 ? 1900 + yy : 2000 + yy, s.data() + 2, seconds);
    }
    if (time.tag == 0x18 && s.size() == 15 && s[14] == 'Z') {
        const int year = digits(s.data(), 4);
        return year >= 0 && secondsOf(year, s.data() + 4, seconds);
    }
    return false;
}

bool momentSeconds(const std::string& moment, int64_t* seconds) {
    Time t;
    t.tag = 0x17;
    t.text = moment + "Z";
    return moment.size() == 12 && utcSeconds(t, seconds);
}

const char* rfc3339(int64_t seconds, char out[RFC3339_SIZE]) {
    // The date of a day count, the inverse of daysFromCivil.
    const int64_t days = floorDiv(seconds, 86400);
    // Stays within 0 to 86399 even before 1970: second -1 is day -1 with 86399 left,
    // 1969-12-31T23:59:59Z.
    const int64_t rest = seconds - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term keeps day 146096, the era's
    // last, in year 399 instead of 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // put writes exactly four digits of a non-negative number, so the year is clamped; month and
    // day stay as computed.
    if (year < 0) year = 0;
    if (year > 9999) year = 9999;
    put(out, year, 4);
    out[4] = '-';
    put(out + 5, month, 2);
    out[7] = '-';
    put(out + 8, day, 2);
    out[10] = 'T';
    put(out + 11, rest / 3600, 2);
    out[13] = ':';
    put(out + 14, rest / 60 % 60, 2);
    out[16] = ':';
    put(out + 17, rest % 60, 2);
    out[19] = 'Z';
    out[20] = '\0';
    return out;
}

int64_t daysBetween(int64_t from, int64_t to) { return floorDiv(to - from, 86400); }

Period periodAt(const Time& notBefore, const Time& notAfter, int64_t moment) {
    Period p;
    p.read = utcSeconds(notBefore, &p.notBefore) && utcSeconds(notAfter, &p.notAfter);
    if (!p.read) return p;
    p.daysLeft = daysBetween(moment, p.notAfter);
    // Both ends belong to the period: at notAfter itself daysLeft is 0 and outside is false.
    p.outside = moment < p.notBefore || moment > p.notAfter;
    return p;
}

// The test is in seconds: with days = 30, exactly 2592000 seconds left gives false and one fewer
// gives true.
bool expiresWithin(const Period& period, int64_t moment, int64_t days) {
    return !period.read || period.outside || period.notAfter - moment < days * 86400;
}

}  // namespace inspect

// The validity check without a given moment reads local time, not UTC: with
// the time zone set fourteen hours east and twelve hours west of UTC, a
// period of two hours around local now holds the moment and one around UTC
// now does not. Native only: the time zone is set through TZ.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "certpick.h"
#include "der_builder.h"

using namespace fixture;

namespace {

#if !defined(_WIN32)

// Sets TZ for the scope of one test and restores it afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadZone_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_;
    std::string old_;
};

Bytes utcTimeOf(std::tm t) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d%02dZ", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return utcTime(digits);
}

// A period from one hour before to one hour after now, in local time or in UTC.
Bytes periodAroundNow(bool local) {
    const std::time_t now = std::time(nullptr);
    std::tm before{}, after{};
    const std::time_t earlier = now - 3600, later = now + 3600;
    if (local) {
        localtime_r(&earlier, &before);
        localtime_r(&later, &after);
    } else {
        gmtime_r(&earlier, &before);
        gmtime_r(&later, &after);
    }
    return seq({utcTimeOf(before), utcTimeOf(after)});
}

int32_t verifyNow(const Bytes& validity) {
    CertFields fields;
    fields.validity = validity;
    const Bytes cert = certificate(fields);
    std::vector<uint8_t> body(cert.size() + 32), algorithm(255), signature(cert.size());
    int32_t bodyLength = -7, algorithmLength = -7, signatureLength = -7;
    return GetPreCertVerified(static_cast<int32_t>(cert.size()), cert.data(), nullptr, &bodyLength,
                              body.data(), &algorithmLength, algorithm.data(), &signatureLength,
                              signature.data());
}

class LocalClockTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalClockTest, MomentIsLocalTime) {
    ZoneScope zone(GetParam());
    EXPECT_EQ(verifyNow(periodAroundNow(true)), CERTPICK_OK);
    EXPECT_EQ(verifyNow(periodAroundNow(false)), CERTPICK_ERR_NOT_IN_PERIOD);
}

// POSIX zone texts: the offset is the one to add to local time to get UTC.
INSTANTIATE_TEST_SUITE_P(Zones, LocalClockTest, ::testing::Values("CPK-14", "CPK+12"));

#endif

}  // namespace

// The validity check without a given moment reads the clock in UTC, the
// time zone of the certificate's dates, whatever the local zone: with the
// zone set fourteen hours east and twelve hours west of Greenwich, a period
// of two hours around UTC now holds the moment and one around local now
// does not. The zone is set in the process (TZ), natively and under Wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "certpick.h"
#include "der_builder.h"
#include "moments.h"

using namespace fixture;

namespace {

void setZone(const char* zone) {
#if defined(_WIN32)
    _putenv_s("TZ", zone ? zone : "");
    _tzset();
#else
    if (zone) setenv("TZ", zone, 1);
    else unsetenv("TZ");
    tzset();
#endif
}

// Sets TZ for the scope of one test and restores it afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_) old_ = old;
        setZone(zone);
    }
    ~ZoneScope() { setZone(hadZone_ ? old_.c_str() : nullptr); }

private:
    bool hadZone_;
    std::string old_;
};

// A period from one hour before to one hour after now, in local time or in UTC.
Bytes periodAroundNow(bool local) {
    const std::time_t now = std::time(nullptr);
    return seq({utcTimeOf(brokenDown(now - 3600, local)), utcTimeOf(brokenDown(now + 3600, local))});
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

class ClockZoneTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ClockZoneTest, MomentIsUtcNotLocalTime) {
    ZoneScope zone(GetParam());
    // The zone has to have taken effect for the test to say anything.
    const std::time_t now = std::time(nullptr);
    const std::tm local = brokenDown(now, true), utc = brokenDown(now, false);
    const int shift = ((local.tm_yday - utc.tm_yday) * 24 + local.tm_hour - utc.tm_hour + 48) % 24;
    if (shift == 0) GTEST_SKIP() << "the runtime ignores TZ=" << GetParam();
    EXPECT_EQ(verifyNow(periodAroundNow(false)), CERTPICK_OK);
    EXPECT_EQ(verifyNow(periodAroundNow(true)), CERTPICK_ERR_NOT_IN_PERIOD);
}

// POSIX zone texts (read alike by the Windows runtime): the offset is the
// one to add to local time to get UTC, so CPK-14 lies east of Greenwich and
// CPK+12 west of it.
INSTANTIATE_TEST_SUITE_P(Zones, ClockZoneTest, ::testing::Values("CPK-14", "CPK+12"));

}  // namespace

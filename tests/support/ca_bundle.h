// The certificates of the system's CA bundle (CERTPICK_CA_BUNDLE), read by
// the test code itself: the PEM armour is read here and the Base64 text by
// the test's own decoder (base64_text.h), apart from the library's, so that
// no test relies on the code it tests to read its fixtures.
#ifndef CERTPICK_TESTS_CA_BUNDLE_H
#define CERTPICK_TESTS_CA_BUNDLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

// The path under which the bundle opens (under Windows also its Z: drive
// form), or nullptr when there is no bundle.
const char* caBundlePath();

// The Base64 text of every certificate of the bundle, the lines between its
// BEGIN and END CERTIFICATE lines joined without their line ends; empty when
// there is no bundle.
std::vector<std::string> caBundleTexts();

// The DER octets of every certificate of the bundle, in its order; empty
// when there is no bundle.
std::vector<Bytes> caBundleCertificates();

// The bundle certificate whose size is closest to `octets` (the first of
// equally close ones); empty when there is no bundle.
Bytes caBundleCertificateNear(size_t octets);

}  // namespace fixture

#endif

// What both renderings say beyond the raw items: key usage flags by name,
// the key in words, the string type of an item's value, and the value of an
// item as display text.
#ifndef CERTPICK_TOOLS_FACTS_H
#define CERTPICK_TOOLS_FACTS_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "der_walk.h"
#include "input.h"
#include "library.h"

namespace inspect {

struct Options {
    bool utf8 = false;
    bool all = false;
    std::string at;  // YYMMDDHHMMSS, or empty for now
    uint32_t serialForm = SERIAL_FORM_HEX_UPPER;
    // The moment days are counted from, in seconds since 1970 UTC: --at,
    // else the time the run began (the same for every input).
    int64_t moment = 0;
    int64_t expiresWithin = -1;  // --expires-within DAYS, or -1
    bool color = false;          // the validity line coloured by the days left
};

// One input read both ways: in full by the inspector's walk, and by the
// library through its exports.
struct Reading {
    bool full = false;       // the full reading succeeded
    std::string fullError;   // else why not
    Certificate cert;
    Request request;
    std::unique_ptr<LibraryCertificate> library;  // certificates
    int32_t walk = 0;        // the certificate query's result for item 0: the walk's own
    LibraryRequest requestLibrary;                // requests
    int32_t libraryResult() const;               // 0, or the failure the library reports
};
// What a rendering needs of one input: the full reading or not, and the
// items the library is asked for in its one decoding (beside the walk's
// own result, always asked).
struct ReadPlan {
    bool full = true;
    const ItemQuery* items = nullptr;  // count queries, which outlive the reading
    size_t count = 0;
};
void readBoth(const Input& input, const ReadPlan& plan, Reading* reading);

// The names of the bits set in the library's key usage word (first bits
// octet shifted left by 8, the second or-ed in): bit 0 (0x8000) is
// digitalSignature, bit 8 (0x0080) decipherOnly.
std::vector<std::string> keyUsageNames(int32_t keyUsage);
constexpr int KEY_USAGE_BITS = 9;
const char* keyUsageName(int bit);  // bit 0 to 8
// Whether that word sets bit 0 to 8; a negative word (no key usage) sets none.
inline bool keyUsageHas(int32_t keyUsage, int bit) { return keyUsage >= 0 && (keyUsage & (0x8000 >> bit)) != 0; }

// "RSA 2048 bits", "EC P-256 (256 bits)", ...
std::string keyText(const PublicKey& key);

// The ASN.1 string type of the value an item holds, as the full reading
// finds it; nullptr when the item holds no string value or none is found.
const char* itemStringType(const Certificate& cert, int32_t item);
// itemStringType for every item of one certificate, its names walked once.
class ItemStringTypes {
public:
    explicit ItemStringTypes(const Certificate& cert);
    const char* of(int32_t item) const;

private:
    // The attributes of items below this number, by item number (on the
    // stack with the object); any other item is looked up when asked.
    static constexpr size_t SPAN = 256;
    const Certificate& cert_;
    std::array<const Attribute*, SPAN> issuer_{}, subject_{};
};

const char* requestItemStringType(const Request& request, int32_t item);

// An item's octets for display: text with control octets as \xNN, octets
// in hexadecimal, addresses dotted.
std::string displayText(ItemKind kind, const Octets& octets);

// What the inspector reads of the value of the extensions users look for:
// extended key usage, basic constraints, certificate policies, name
// constraints, authority and subject information access, the SCT list, and
// every alternative name (of which the items hold some).
struct ExtensionReading {
    enum Kind { NONE, KEY_PURPOSES, BASIC_CONSTRAINTS, POLICIES, NAME_CONSTRAINTS, ACCESS, SCTS, ALT_NAMES };
    Kind kind = NONE;   // NONE: an extension this reading does not cover
    bool read = false;  // else: whether its value is well formed; the fields of its kind are set when it is
    std::vector<View> purposes;  // OBJECT IDENTIFIER contents
    BasicConstraints basic;
    std::vector<Policy> policies;
    NameConstraints constraints;
    std::vector<AccessDescription> access;
    std::vector<Sct> scts;
    std::vector<GeneralName> names;
};
// Reads x's value when its kind is one of the above.
void readExtensionValue(const Extension& x, ExtensionReading* reading);
// "the value is not a well-formed extKeyUsage", for a reading not read.
std::string extensionValueError(const Extension& x);

// Octets as text with control octets and DEL as \xNN.
std::string escapedText(View octets);

// A key purpose, access method or policy: "serverAuth (1.3.6.1.5.5.7.3.1)",
// or the dotted form alone when it has no name.
std::string namedOidText(const char* (*nameOf)(const std::string&), const std::string& dotted);

// A name constraint's base: as generalNameText, iPAddress as a range.
std::string subtreeBaseText(const GeneralName& base);

// An INTEGER's content in decimal when it is non-negative and fits 64 bits,
// else "0x" and its octets in hexadecimal.
std::string integerText(View content);

// Milliseconds since 1970-01-01T00:00:00Z as RFC 3339 UTC with
// milliseconds ("2019-03-12T23:11:02.123Z"); "" past the year 9999.
std::string unixMillisText(uint64_t milliseconds);

// Base64 of the octets, with padding.
std::string base64Text(View octets);

// The hash and signature algorithms of an SCT's signature; nullptr for a
// number they do not name.
const char* sctHashName(uint8_t hash);
const char* sctSignatureName(uint8_t signature);

// The signature algorithm in words: "sha256WithRSAEncryption (1.2.840.113549.1.1.11)".
std::string algorithmText(const std::string& dotted);

// A digest-based fingerprint pair of the DER octets.
std::string sha1Text(const Octets& der);
std::string sha256Text(const Octets& der);

}  // namespace inspect

#endif

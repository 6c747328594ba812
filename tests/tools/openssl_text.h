// OpenSSL's reading of identifiers and strings as text, for the tool tests
// that hold the inspector's reading against it.
#ifndef CERTPICK_TESTS_TOOLS_OPENSSL_TEXT_H
#define CERTPICK_TESTS_TOOLS_OPENSSL_TEXT_H

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <string>

namespace openssl_text {

// The dotted form of an identifier.
inline std::string dotted(const ASN1_OBJECT* o) {
    char text[128];
    OBJ_obj2txt(text, sizeof text, o, 1);
    return text;
}

// A string's value converted to UTF-8 as OpenSSL converts it; "" when it cannot.
inline std::string utf8(const ASN1_STRING* s) {
    unsigned char* out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    std::string text = n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : "";
    OPENSSL_free(out);
    return text;
}

}  // namespace openssl_text

#endif

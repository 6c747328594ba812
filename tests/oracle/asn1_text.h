// What OpenSSL reads from an ASN.1 string: its text in UTF-8, and its octets
// as stored, for comparing with the library's items; and an identifier's
// dotted form.
#ifndef CERTPICK_TESTS_ORACLE_ASN1_TEXT_H
#define CERTPICK_TESTS_ORACLE_ASN1_TEXT_H

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <cstddef>
#include <string>

namespace asn1text {

inline std::string utf8Of(const ASN1_STRING* s) {
    unsigned char* out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    std::string text = n > 0 ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : "";
    OPENSSL_free(out);
    return text;
}

inline std::string storedOf(const ASN1_STRING* s) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                       static_cast<size_t>(ASN1_STRING_length(s)));
}

inline std::string dottedOf(const ASN1_OBJECT* o) {
    char text[128];
    OBJ_obj2txt(text, sizeof text, o, 1);
    return text;
}

}  // namespace asn1text

#endif

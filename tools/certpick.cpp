// certpick: prints what the library reads from a certificate or a
// certificate request, using only the public exports.
//
//   certpick [--utf8] [--all] [--at YYMMDDHHMMSS] FILE
//
// FILE is a DER certificate, a PEM certificate, or a PEM certificate request
// ("CERTIFICATE REQUEST" armour). For a certificate it prints the element
// size, the envelope split, every item of the certificate query by name, the
// RSA modulus and a validity verdict for now or for the moment given with
// --at. --utf8 asks for text items as UTF-8 instead of the ANSI code page;
// --all lists the items that the certificate does not carry, too.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "certpick.h"

namespace {

using Octets = std::vector<uint8_t>;

// ---- Item table ------------------------------------------------------------

enum ItemKind {
    KIND_INTEGER,  // the answer is the integer; nothing is written
    KIND_TEXT,     // text (converted by its string type, or as stored)
    KIND_OCTETS,   // binary octets, printed in hexadecimal
    KIND_ADDRESS,  // IP address octets
};

// Ties an item number to its printed label and to the kind that picks the output form in
// printItem. The kind must suit what GetCertInfo returns for the item: an integer item listed as
// text would be judged by its length and not by its value.
struct ItemName {
    int32_t item;
    const char* name;
    ItemKind kind;
};

// inspectCertificate walks this table from top to bottom, so its order is the order of the output
// and an item without a row is not queried. The ten unit rows count from
// ITEM_SUBJECT_ORG_UNIT_LIST + 0 while their labels count from 1.
const ItemName ITEM_NAMES[] = {
    {ITEM_VERSION, "version", KIND_INTEGER},
    {ITEM_SERIAL_NUMBER, "serialNumber", KIND_TEXT},
    {ITEM_SIGNATURE_ALGORITHM, "signatureAlgorithm", KIND_TEXT},
    {ITEM_SIGNATURE_ALGORITHM_NAME, "signatureAlgorithmName", KIND_TEXT},
    {ITEM_NOT_BEFORE, "notBefore", KIND_TEXT},
    {ITEM_NOT_AFTER, "notAfter", KIND_TEXT},
    {ITEM_PUBLIC_KEY, "publicKey", KIND_OCTETS},
    {ITEM_USER_PUBLIC_KEY, "userPublicKey", KIND_OCTETS},
    {ITEM_ISSUER_UNIQUE_ID, "issuerUniqueId", KIND_OCTETS},
    {ITEM_SUBJECT_UNIQUE_ID, "subjectUniqueId", KIND_OCTETS},
    {ITEM_KEY_USAGE, "keyUsage", KIND_INTEGER},
    {ITEM_VENDOR_NUMBER, "vendorNumber", KIND_INTEGER},
    {ITEM_AUTHORITY_KEY_ID, "authorityKeyIdentifier", KIND_OCTETS},
    {ITEM_SUBJECT_KEY_ID, "subjectKeyIdentifier", KIND_OCTETS},
    {ITEM_BASIC_CONSTRAINTS_CA, "basicConstraints cA", KIND_INTEGER},
    {ITEM_NETSCAPE_CERT_TYPE, "netscapeCertType", KIND_INTEGER},
    {ITEM_OTHER_NAME_VALUE, "otherName value", KIND_OCTETS},

    {ITEM_ISSUER_COUNTRY, "issuer countryName", KIND_TEXT},
    {ITEM_ISSUER_ORGANIZATION, "issuer organizationName", KIND_TEXT},
    {ITEM_ISSUER_ORG_UNITS, "issuer organizationalUnitNames", KIND_TEXT},
    {ITEM_ISSUER_STATE, "issuer stateOrProvinceName", KIND_TEXT},
    {ITEM_ISSUER_COMMON_NAME, "issuer commonName", KIND_TEXT},
    {ITEM_ISSUER_LOCALITY, "issuer localityName", KIND_TEXT},
    {ITEM_ISSUER_TITLE, "issuer title", KIND_TEXT},
    {ITEM_ISSUER_SURNAME, "issuer surname", KIND_TEXT},
    {ITEM_ISSUER_GIVEN_NAME, "issuer givenName", KIND_TEXT},
    {ITEM_ISSUER_EMAIL, "issuer emailAddress", KIND_TEXT},
    {ITEM_ISSUER_POSTAL_ADDRESS, "issuer postalAddress", KIND_TEXT},
    {ITEM_ISSUER_POST_OFFICE_BOX, "issuer postOfficeBox", KIND_TEXT},
    {ITEM_ISSUER_POSTAL_CODE, "issuer postalCode", KIND_TEXT},
    {ITEM_ISSUER_TELEPHONE, "issuer telephoneNumber", KIND_TEXT},
    {ITEM_ISSUER_TELEX, "issuer telexNumber", KIND_TEXT},
    {ITEM_ISSUER_GENERATION_QUALIFIER, "issuer generationQualifier", KIND_TEXT},

    {ITEM_SUBJECT_COUNTRY, "subject countryName", KIND_TEXT},
    {ITEM_SUBJECT_ORGANIZATION, "subject organizationName", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT, "subject organizationalUnitName", KIND_TEXT},
    {ITEM_SUBJECT_STATE, "subject stateOrProvinceName", KIND_TEXT},
    {ITEM_SUBJECT_COMMON_NAME, "subject commonName", KIND_TEXT},
    {ITEM_SUBJECT_LOCALITY, "subject localityName", KIND_TEXT},
    {ITEM_SUBJECT_TITLE, "subject title", KIND_TEXT},
    {ITEM_SUBJECT_SURNAME, "subject surname", KIND_TEXT},
    {ITEM_SUBJECT_GIVEN_NAME, "subject givenName", KIND_TEXT},
    {ITEM_SUBJECT_EMAIL, "subject emailAddress", KIND_TEXT},
    {ITEM_SUBJECT_POSTAL_ADDRESS, "subject postalAddress", KIND_TEXT},
    {ITEM_SUBJECT_POST_OFFICE_BOX, "subject postOfficeBox", KIND_TEXT},
    {ITEM_SUBJECT_POSTAL_CODE, "subject postalCode", KIND_TEXT},
    {ITEM_SUBJECT_TELEPHONE, "subject telephoneNumber", KIND_TEXT},
    {ITEM_SUBJECT_TELEX, "subject telexNumber", KIND_TEXT},
    {ITEM_SUBJECT_SERIAL_NUMBER, "subject serialNumber", KIND_TEXT},
    {ITEM_SUBJECT_DESCRIPTION, "subject description", KIND_TEXT},
    {ITEM_SUBJECT_GENERATION_QUALIFIER, "subject generationQualifier", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 0, "subject organizationalUnitName 1", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 1, "subject organizationalUnitName 2", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 2, "subject organizationalUnitName 3", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 3, "subject organizationalUnitName 4", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 4, "subject organizationalUnitName 5", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 5, "subject organizationalUnitName 6", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 6, "subject organizationalUnitName 7", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 7, "subject organizationalUnitName 8", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 8, "subject organizationalUnitName 9", KIND_TEXT},
    {ITEM_SUBJECT_ORG_UNIT_LIST + 9, "subject organizationalUnitName 10", KIND_TEXT},

    {ITEM_SAN_EMAIL, "subjectAltName rfc822Name", KIND_TEXT},
    {ITEM_SAN_DNS_NAMES, "subjectAltName dNSNames", KIND_TEXT},
    {ITEM_SAN_IP_ADDRESS, "subjectAltName iPAddress", KIND_ADDRESS},
    {ITEM_SAN_URI, "subjectAltName URI", KIND_TEXT},
    {ITEM_ISSUER_ALT_EMAIL, "issuerAltName rfc822Name", KIND_TEXT},
    {ITEM_ISSUER_ALT_URI, "issuerAltName URI", KIND_TEXT},
    {ITEM_CRL_DISTRIBUTION_POINT, "cRLDistributionPoint", KIND_TEXT},
    {ITEM_CRL_DISTRIBUTION_POINT_LAST, "cRLDistributionPoint (last)", KIND_TEXT},
    {ITEM_OCSP_URL, "OCSP location", KIND_TEXT},
    {ITEM_OCSP_URL_LAST, "OCSP location (last)", KIND_TEXT},

    {ITEM_EXT_5315_5_1, "extension 1.3.6.1.4.1.5315.100.5.1", KIND_TEXT},
    {ITEM_EXT_5315_5_2, "extension 1.3.6.1.4.1.5315.100.5.2", KIND_TEXT},
    {ITEM_EXT_5315_5_3, "extension 1.3.6.1.4.1.5315.100.5.3", KIND_TEXT},
    {ITEM_EXT_5315_5_6, "extension 1.3.6.1.4.1.5315.100.5.6", KIND_TEXT},
    {ITEM_EXT_5315_5_8, "extension 1.3.6.1.4.1.5315.100.5.8", KIND_TEXT},
    {ITEM_EXT_5315_5_9, "extension 1.3.6.1.4.1.5315.100.5.9", KIND_TEXT},
    {ITEM_EXT_5315_5_11, "extension 1.3.6.1.4.1.5315.100.5.11", KIND_TEXT},
    {ITEM_EXT_5315_5_12, "extension 1.3.6.1.4.1.5315.100.5.12", KIND_TEXT},
    {ITEM_EXT_5315_2_1, "extension 1.3.6.1.4.1.5315.100.2.1", KIND_TEXT},
    {ITEM_EXT_5315_2_3, "extension 1.3.6.1.4.1.5315.100.2.3", KIND_TEXT},
    {ITEM_EXT_5315_2_4, "extension 1.3.6.1.4.1.5315.100.2.4", KIND_TEXT},
    {ITEM_EXT_86_11_7_1, "extension 1.2.86.11.7.1", KIND_TEXT},
    {ITEM_EXT_86_11_7_2, "extension 1.2.86.11.7.2", KIND_TEXT},
    {ITEM_EXT_86_11_7_3, "extension 1.2.86.11.7.3", KIND_TEXT},
    {ITEM_EXT_86_11_7_4, "extension 1.2.86.11.7.4", KIND_TEXT},
    {ITEM_EXT_86_11_7_5, "extension 1.2.86.11.7.5", KIND_TEXT},
    {ITEM_EXT_86_11_7_9, "extension 1.2.86.11.7.9", KIND_TEXT},
    {ITEM_EXT_86_11_7_11, "extension 1.2.86.11.7.11", KIND_TEXT},
    {ITEM_EXT_113731_9, "extension 2.16.840.1.113731.9", KIND_TEXT},
    {ITEM_EXT_113731_10, "extension 2.16.840.1.113731.10", KIND_TEXT},
    {ITEM_EXT_113731_11, "extension 2.16.840.1.113731.11", KIND_TEXT},
    {ITEM_EXT_113731_14, "extension 2.16.840.1.113731.14", KIND_TEXT},
    {ITEM_EXT_113731_15, "extension 2.16.840.1.113731.15", KIND_TEXT},
    {ITEM_EXT_113731_16, "extension 2.16.840.1.113731.16", KIND_TEXT},
    {ITEM_EXT_113731_17, "extension 2.16.840.1.113731.17", KIND_TEXT},
    {ITEM_EXT_113731_22, "extension 2.16.840.1.113731.22", KIND_TEXT},
    {ITEM_EXT_113731_23, "extension 2.16.840.1.113731.23", KIND_TEXT},
    {ITEM_EXT_113731_24, "extension 2.16.840.1.113731.24", KIND_TEXT},
    {ITEM_EXT_113731_25, "extension 2.16.840.1.113731.25", KIND_TEXT},
    {ITEM_EXT_113731_29, "extension 2.16.840.1.113731.29", KIND_TEXT},
    {ITEM_EXT_10260_1, "extension 1.2.156.10260.4.1.1", KIND_TEXT},
    {ITEM_EXT_10260_1_DIGIT, "extension 1.2.156.10260.4.1.1 digit", KIND_TEXT},
    {ITEM_EXT_10260_1_VALUE, "extension 1.2.156.10260.4.1.1 value", KIND_TEXT},
    {ITEM_EXT_10260_2, "extension 1.2.156.10260.4.1.2", KIND_TEXT},
    {ITEM_EXT_10260_3, "extension 1.2.156.10260.4.1.3", KIND_TEXT},
    {ITEM_EXT_10260_4, "extension 1.2.156.10260.4.1.4", KIND_TEXT},
    {ITEM_EXT_10260_5, "extension 1.2.156.10260.4.1.5", KIND_TEXT},
};

// ---- Result codes ----------------------------------------------------------

const char* baseCodeMeaning(int32_t code) {
    // Knows only the codes without a stage offset. The null result for other codes tells describe
    // to go on and look for a stage.
    switch (code) {
        case CERTPICK_OK: return "success";
        case CERTPICK_ERR_NO_RECORD: return "a working record cannot be allocated";
        case CERTPICK_ERR_BUFFER_TOO_SMALL: return "an output buffer is too small";
        case CERTPICK_ERR_ARGUMENT: return "an argument is out of range, or no request header";
        case CERTPICK_ERR_TOO_LONG: return "a serial number or request attribute is too long";
        case CERTPICK_ERR_NO_MEMORY: return "working memory cannot be obtained";
        case CERTPICK_ERR_MALFORMED: return "malformed DER";
        case CERTPICK_ERR_BASE64: return "a character outside the Base64 alphabet";
        case CERTPICK_ERR_NOT_IN_PERIOD: return "the moment lies outside the validity period";
        case CERTPICK_ERR_REQUEST_MALFORMED: return "malformed request DER";
        default: return nullptr;
    }
}

// A result code in words, with the stage that it names.
std::string describe(int32_t code) {
    // A stage is an offset that is added to a base code, so that one number carries both the place
    // and the cause.
    struct Stage {
        int32_t offset;
        const char* where;
    };
    static const Stage STAGES[] = {
        {CERTPICK_STAGE_BMP_TO_UTF8, "BMPString to UTF-8"},
        {CERTPICK_STAGE_UTF8_TO_ANSI, "UTF-8 to ANSI"},
        {CERTPICK_STAGE_REQUEST, "request envelope"},
        {CERTPICK_STAGE_ENVELOPE, "certificate envelope"},
        {CERTPICK_STAGE_NAME, "distinguished name"},
        {CERTPICK_STAGE_EXTENSIONS, "extensions"},
    };
    std::string text = std::to_string(code);
    // Base codes are tried first, so a number that is a base code in its own right is never read
    // as a stage plus a cause.
    if (const char* meaning = baseCodeMeaning(code)) return text + " (" + meaning + ")";
    for (const Stage& stage : STAGES) {
        // The remainder has to lie between 1 and CERTPICK_ERR_REQUEST_MALFORMED. A code equal to
        // the bare offset does not match, since the remainder 0 would read as success.
        if (code > stage.offset && code - stage.offset <= CERTPICK_ERR_REQUEST_MALFORMED) {
            const char* meaning = baseCodeMeaning(code - stage.offset);
            // A remainder without a meaning does not end the search; the later stages are still
            // tried.
            if (meaning) return text + " (" + stage.where + ": " + meaning + ")";
        }
    }
    // No base code and no stage fits, so the caller gets the bare number.
    return text;
}

// ---- Formatting ------------------------------------------------------------

std::string hex(const uint8_t* p, size_t n) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The high half of the octet comes first: 0x3F gives "3F".
        s += DIGITS[p[i] >> 4];
        s += DIGITS[p[i] & 15];
    }
    return s;
}

// Text as it came, with control characters shown as \xNN.
std::string printable(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // Octets from 0x80 up pass unchanged, because they may be parts of multi-byte characters
        // in UTF-8 or in the ANSI code page. A line feed, 0x0A, comes out as the four characters
        // \x0A and so cannot break the line layout.
        if (p[i] < 0x20 || p[i] == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", p[i]);
            s += escape;
        } else {
            s += static_cast<char>(p[i]);
        }
    }
    return s;
}

// The length alone decides the form: 4 octets give dotted decimal, 16 give eight hexadecimal
// groups, and any other length falls back to plain hexadecimal instead of being refused.
std::string address(const uint8_t* p, size_t n) {
    char part[8];
    std::string s;
    if (n == 4) {
        for (size_t i = 0; i < 4; ++i) {
            std::snprintf(part, sizeof part, i ? ".%u" : "%u", p[i]);
            s += part;
        }
        return s;
    }
    if (n == 16) {
        for (size_t i = 0; i < 16; i += 2) {
            // Two octets make one group, high octet first, without leading zeros: 0D B8 gives
            // 0x0DB8 and prints as "db8". Runs of zero groups are written out, not shortened to
            // "::". The longest piece, ":ffff", takes six characters with its zero and fits in
            // part.
            std::snprintf(part, sizeof part, i ? ":%x" : "%x", (p[i] << 8) | p[i + 1]);
            s += part;
        }
        return s;
    }
    return hex(p, n);
}

// Hexadecimal in lines of 32 octets, each indented.
void printHexBlock(const uint8_t* p, size_t n, const char* indent) {
    // The last line takes what is left: 70 octets give lines of 32, 32 and 6. With n of 0 nothing
    // is printed.
    for (size_t i = 0; i < n; i += 32)
        std::printf("%s%s\n", indent, hex(p + i, n - i < 32 ? n - i : 32).c_str());
}

// The dotted form of OID content octets.
std::string dottedOid(const uint8_t* p, size_t n) {
    std::string s;
    uint64_t arc = 0;
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
        // Each octet adds seven bits, and a set high bit says that the arc goes on. The octets 86
        // F7 0D give 6 * 16384 + 119 * 128 + 13 = 113549.
        arc = (arc << 7) | (p[i] & 0x7F);
        if (p[i] & 0x80) {
            // The test comes before the next shift by seven, which would push bits out of the
            // 64-bit value if arc were above this limit.
            if (arc > (UINT64_MAX >> 7)) return "(malformed: " + hex(p, n) + ")";
            continue;
        }
        if (first) {
            // The first number packs two arcs as 40 * top + second. The second arc stays below 40
            // under tops 0 and 1, so everything from 80 up belongs to top 2. 0x2A is 42 and gives
            // "1.2"; 0x55 is 85 and gives "2.5".
            const uint64_t top = arc < 80 ? arc / 40 : 2;
            s = std::to_string(top) + "." + std::to_string(arc - 40 * top);
            first = false;
        } else {
            s += "." + std::to_string(arc);
        }
        arc = 0;
    }
    // Catches empty input, where no arc was ever finished, and input whose last octet still
    // announces another one. Without the second test a cut-off arc would silently vanish from the
    // result.
    if (first || (n && (p[n - 1] & 0x80))) return "(malformed: " + hex(p, n) + ")";
    return s;
}

// ---- Input -------------------------------------------------------------------

bool readFile(const char* path, std::string* contents) {
    // Binary mode matters for DER: on Windows, text mode would change line ends and could stop at
    // an octet 0x1A.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) contents->append(chunk, n);
    // fread returns 0 at the end of the file and on an error alike, so only ferror tells them
    // apart, and it has to be asked before fclose. After a failure contents may hold the part that
    // was read.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Looks for either armour line anywhere in the text, not just at the start. A file that holds a
// certificate followed by a request therefore counts as a request.
bool isRequestText(const std::string& text) {
    return text.find("-----BEGIN CERTIFICATE REQUEST-----") != std::string::npos ||
           text.find("-----BEGIN NEW CERTIFICATE REQUEST-----") != std::string::npos;
}

// The Base64 body of the first PEM block: the lines between its BEGIN line
// and its END line, without line breaks and spaces.
bool pemBody(const std::string& text, std::string* label, std::string* base64) {
    // Only the first block counts. Text before it is skipped and later blocks, such as the rest of
    // a certificate chain, are ignored.
    const size_t begin = text.find("-----BEGIN ");
    if (begin == std::string::npos) return false;
    // "-----BEGIN " is 11 characters long, so the label starts at begin + 11 and runs up to the
    // next five dashes.
    const size_t labelEnd = text.find("-----", begin + 11);
    const size_t lineEnd = text.find('\n', begin);
    // The closing dashes have to stand on the BEGIN line itself; otherwise the search could take
    // the dashes of the END line for them and return body text as the label.
    if (labelEnd == std::string::npos || lineEnd == std::string::npos || labelEnd > lineEnd)
        return false;
    *label = text.substr(begin + 11, labelEnd - (begin + 11));
    // Any END line closes the block; its label is not compared with the one of the BEGIN line. If
    // there is none the result is false, though label has been set by then.
    const size_t end = text.find("-----END ", lineEnd);
    if (end == std::string::npos) return false;
    base64->clear();
    for (size_t i = lineEnd + 1; i < end; ++i) {
        const char c = text[i];
        // Only these four characters are dropped. Anything else between the armour lines stays in
        // and is left for PemToDer to judge.
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') *base64 += c;
    }
    return true;
}

// ---- Certificates ------------------------------------------------------------

// Spare zero octets after the certificate: the exports without a length read
// a header of up to six octets wherever they look.
constexpr size_t INPUT_SLACK = 64;

// The command line settings, filled in by main. The pointer at is not a copy: it points into argv,
// has passed isMoment, and is null when the validity test is to use the present moment.
struct Options {
    bool utf8 = false;
    bool all = false;
    const char* at = nullptr;
};

// Queries one item and prints it. cert must already carry the INPUT_SLACK zero octets at its end,
// because the length handed to GetCertInfo is the vector's size less that slack; a vector without
// them would be reported as 64 octets too short.
void printItem(const Octets& cert, const ItemName& entry, const Options& options) {
    std::vector<uint8_t> buffer(4096 + 1);
    // One 32-bit word carries the item number together with option bits, which are joined in with
    // OR.
    uint32_t selector = static_cast<uint32_t>(entry.item);
    if (options.utf8) selector |= SELECTOR_UTF8;
    // The serial number is always asked for in upper-case hexadecimal, whatever the options are.
    if (entry.item == ITEM_SERIAL_NUMBER) selector |= SERIAL_FORM_HEX_UPPER << SELECTOR_SERIAL_FORM_SHIFT;
    int32_t integer = 0;
    // Goes in as the capacity of the buffer and comes back as the length of the answer, so it has
    // to be set afresh for every call.
    int32_t length = static_cast<int32_t>(buffer.size());
    const int32_t r = GetCertInfo(static_cast<int32_t>(cert.size() - INPUT_SLACK), cert.data(),
                                  selector, &integer, &length, buffer.data());
    // A failing item gets an error line of its own and the walk through the table goes on with the
    // next one.
    if (r != 0) {
        std::printf("  %3d  %-36s error %s\n", entry.item, entry.name, describe(r).c_str());
        return;
    }
    // A length outside the buffer counts as an empty answer, so the printing below cannot read
    // past the end of the buffer.
    if (length < 0 || length > static_cast<int32_t>(buffer.size())) length = 0;
    const size_t n = static_cast<size_t>(length);
    switch (entry.kind) {
        // Integers are printed with or without --all. Nothing is written to the buffer for them,
        // so the length cannot tell an absent item from one whose value is 0.
        case KIND_INTEGER:
            std::printf("  %3d  %-36s %d (0x%X)\n", entry.item, entry.name, integer,
                        static_cast<unsigned>(integer));
            return;
        case KIND_TEXT:
            // Stands before the --all test on purpose: an empty answer here is a result worth
            // showing, so the line appears without --all too.
            if (entry.item == ITEM_SIGNATURE_ALGORITHM && n == 0) {
                std::printf("  %3d  %-36s - (not one of the named algorithms)\n", entry.item,
                            entry.name);
                return;
            }
            if (n == 0 && !options.all) return;
            std::printf("  %3d  %-36s %s", entry.item, entry.name,
                        n ? printable(buffer.data(), n).c_str() : "-");
            // For this item GetCertInfo answers twice, with text in the buffer and an index in the
            // integer.
            if (entry.item == ITEM_SIGNATURE_ALGORITHM) std::printf("  [index %d]", integer);
            std::printf("\n");
            return;
        case KIND_ADDRESS:
            if (n == 0 && !options.all) return;
            std::printf("  %3d  %-36s %s\n", entry.item, entry.name,
                        n ? address(buffer.data(), n).c_str() : "-");
            return;
        case KIND_OCTETS:
            if (n == 0 && !options.all) return;
            // Up to 32 octets, one line of printHexBlock, fit beside the name. Longer values show
            // their count there and follow as a block.
            if (n <= 32) {
                std::printf("  %3d  %-36s %s\n", entry.item, entry.name,
                            n ? hex(buffer.data(), n).c_str() : "-");
            } else {
                std::printf("  %3d  %-36s %zu octets\n", entry.item, entry.name, n);
                printHexBlock(buffer.data(), n, "         ");
            }
            return;
    }
}

// Runs the exports one after another on the same certificate. It takes the vector by value, so it
// can append the slack without changing the caller's copy. The result is the exit status: 1 when
// the outer length cannot be used, otherwise 0.
int inspectCertificate(Octets cert, const Options& options) {
    // Taken before the resize: from here on size is the length of the real input, while
    // cert.size() includes the slack.
    const size_t size = cert.size();
    cert.resize(size + INPUT_SLACK, 0);

    const int32_t element = getcertlen(cert.data());
    std::printf("element size (getcertlen): %d octets", element);
    // A difference is only reported here. With 1000 octets of input, an element of 998 is noted
    // and the run goes on; an element of 1004 is noted and then stopped by the next test.
    if (element != static_cast<int32_t>(size)) std::printf(" (the input holds %zu)", size);
    std::printf("\n");
    // CerExpand and GetUsrPubKey below are given no input length, so a certificate that claims
    // more than the input holds must not reach them. The first half also catches zero and negative
    // results, and has to come before the cast to size_t.
    if (element < 2 || static_cast<size_t>(element) > size) {
        std::printf("the certificate claims more octets than the input holds; stopping here\n");
        return 1;
    }

    // The envelope export has no capacities: give it room for the whole input.
    Octets body(size + 32), algorithm(255), signature(size + 32);
    int32_t bodyLength = 0, algorithmLength = 0, signatureLength = 0;
    const int32_t split = CerExpand(cert.data(), body.data(), &bodyLength, algorithm.data(),
                                    &algorithmLength, signature.data(), &signatureLength);
    std::printf("\nenvelope (CerExpand): %s\n", describe(split).c_str());
    if (split == 0) {
        std::printf("  body                 %d octets\n", bodyLength);
        std::printf("  signature algorithm  %s\n",
                    dottedOid(algorithm.data(), static_cast<size_t>(algorithmLength)).c_str());
        std::printf("  signature            %d octets\n", signatureLength);
    }

    std::printf("\nitems (GetCertInfo%s):\n", options.utf8 ? ", UTF-8" : ", ANSI code page");
    for (const ItemName& entry : ITEM_NAMES) printItem(cert, entry, options);

    // This export is not told the capacity either. The length it returns is checked against 1024
    // before anything is printed.
    Octets modulus(1024 + 32);
    int32_t modulusLength = 0;
    const int32_t key = GetUsrPubKey(cert.data(), modulus.data(), &modulusLength);
    std::printf("\nRSA modulus (GetUsrPubKey): %s\n", describe(key).c_str());
    if (key == 0 && modulusLength > 0 && modulusLength <= 1024) {
        std::printf("  %d octets\n", modulusLength);
        printHexBlock(modulus.data(), static_cast<size_t>(modulusLength), "  ");
    }

    // The moment is passed as a complete DER UTCTime: tag 0x17, length 0x0D for 13 octets, then
    // twelve digits and a "Z", which makes 15 octets in all.
    uint8_t moment[15] = {0x17, 0x0D};
    if (options.at) {
        // Copies exactly twelve characters without looking for the end of the string, and so
        // relies on the isMoment check in main.
        std::memcpy(moment + 2, options.at, 12);
        moment[14] = 'Z';
    }
    // Gets the same buffers and lengths that CerExpand filled, so whatever is wanted from the
    // split has to be printed before this call. A null moment asks for the present time.
    const int32_t verdict = GetPreCertVerified(
        static_cast<int32_t>(size), cert.data(), options.at ? moment : nullptr, &bodyLength,
        body.data(), &algorithmLength, algorithm.data(), &signatureLength, signature.data());
    const std::string when = options.at ? std::string("at ") + options.at : "now (local time)";
    std::printf("\nvalidity (GetPreCertVerified) %s: ", when.c_str());
    if (verdict == 0)
        std::printf("within the validity period\n");
    else if (verdict == CERTPICK_ERR_NOT_IN_PERIOD)
        std::printf("outside the validity period\n");
    else
        std::printf("error %s\n", describe(verdict).c_str());
    // The verdict and the errors of single items do not change the exit status; a certificate
    // outside its period still ends with 0.
    return 0;
}

// ---- Requests ----------------------------------------------------------------

void printField(const char* name, const uint8_t* field, size_t size) {
    // The search for the terminating zero is bounded by the field size, so a field filled to its
    // last octet is not overrun. Empty fields print nothing, and --all has no influence on
    // requests.
    const size_t n = strnlen(reinterpret_cast<const char*>(field), size);
    if (n) std::printf("  %-22s %s\n", name, printable(field, n).c_str());
}

// Decodes the request twice: into the fixed record, which supplies nearly all of the output, and
// into an entry list that is used only for the length of the address. Takes the whole text, armour
// included.
int inspectRequest(const std::string& text) {
    // Static storage starts out as zeros and keeps the record off the stack.
    static RequestRecord record;
    const int32_t r = RC_decodep10pemtxt(text.c_str(), static_cast<int32_t>(text.size()), &record);
    std::printf("request record (RC_decodep10pemtxt): %s\n", describe(r).c_str());
    if (r != 0) return 1;

    // The entry list tells the exact length of the address octets, which the
    // record leaves to its terminating zero.
    std::vector<RequestEntry> list(256);
    // Base64 spends four characters on three octets, so the decoded request is shorter than its
    // text.
    Octets pool(text.size() + 1);
    const int32_t capacity = static_cast<int32_t>(pool.size());
    // -1 means that no address was found. It also stays when the second decoding fails; then just
    // the address line is left out and the rest is printed from the record.
    int32_t addressLength = -1;
    if (RC_decodep10pemtxtA(text.c_str(), static_cast<int32_t>(text.size()), list.data(),
                            pool.data(), &capacity) == 0) {
        for (const RequestEntry& entry : list) {
            if (entry.item == 0) break;
            if (entry.item == ITEM_SAN_IP_ADDRESS) addressLength = entry.length;
        }
    }

    // A length outside the field is treated as 0, so the key is reported with "0 octets" and no
    // block instead of being read past its end.
    const size_t keyLength = record.publicKeyLength > 0 && record.publicKeyLength <= REQUEST_PUBLIC_KEY_SIZE
                                 ? static_cast<size_t>(record.publicKeyLength)
                                 : 0;
    std::printf("  %-22s %zu octets\n", "publicKey", keyLength);
    printHexBlock(record.publicKey, keyLength, "    ");
    printField("countryName", record.country, sizeof record.country);
    printField("organizationName", record.organization, sizeof record.organization);
    printField("organizationalUnitName", record.organizationalUnit, sizeof record.organizationalUnit);
    for (int k = 0; k < REQUEST_ORG_UNIT_SLOTS; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "organizationalUnit %d", k + 1);
        printField(name, record.organizationalUnits[k], sizeof record.organizationalUnits[k]);
    }
    printField("stateOrProvinceName", record.stateOrProvince, sizeof record.stateOrProvince);
    printField("commonName", record.commonName, sizeof record.commonName);
    printField("localityName", record.locality, sizeof record.locality);
    printField("emailAddress", record.emailAddress, sizeof record.emailAddress);
    printField("dNSNames", record.dnsNames, sizeof record.dnsNames);
    if (addressLength > 0 && addressLength < REQUEST_TEXT_FIELD_SIZE)
        std::printf("  %-22s %s\n", "iPAddress",
                    address(record.ipAddress, static_cast<size_t>(addressLength)).c_str());
    printField("URI", record.uri, sizeof record.uri);
    // Binary content may contain zero octets, so the length comes from the record and not from
    // printField.
    if (record.otherNameValueLength > 0 && record.otherNameValueLength <= REQUEST_TEXT_FIELD_SIZE)
        std::printf("  %-22s %s\n", "otherName value",
                    hex(record.otherNameValue, static_cast<size_t>(record.otherNameValueLength)).c_str());
    return 0;
}

// ---- Main ----------------------------------------------------------------------

int usage() {
    std::fprintf(stderr,
                 "usage: certpick [--utf8] [--all] [--at YYMMDDHHMMSS] FILE\n"
                 "  FILE     a DER or PEM certificate, or a PEM certificate request\n"
                 "  --utf8   text items as UTF-8 instead of the ANSI code page\n"
                 "  --all    list absent items too\n"
                 "  --at     test the validity period at this moment instead of now\n");
    return 2;
}

// Checks the form only, twelve characters that are all digits. Whether month, day and hour are in
// range is not looked at here.
bool isMoment(const char* s) {
    if (std::strlen(s) != 12) return false;
    for (int i = 0; i < 12; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

// Exit status 2 stands for a wrong command line and 1 for input that cannot be read or decoded;
// otherwise the status comes from inspectRequest or inspectCertificate.
int main(int argc, char** argv) {
    // A C program starts in the "C" locale; this call switches to the one set in the user's
    // environment, before any library call that may depend on it.
    std::setlocale(LC_ALL, "");
    Options options;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--utf8") == 0) {
            options.utf8 = true;
        } else if (std::strcmp(argv[i], "--all") == 0) {
            options.all = true;
        } else if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            // Takes the next argument as the value and steps over it. An --at in last place has no
            // value, fails the condition above and ends in the usage text as an unknown option.
            options.at = argv[++i];
            if (!isMoment(options.at)) {
                std::fprintf(stderr, "certpick: --at wants twelve digits YYMMDDHHMMSS\n");
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (!path) {
            // The first argument that is not an option is the file, a lone "-" included, which is
            // opened as a file of that name. A second one leads to the usage text.
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();

    std::string contents;
    if (!readFile(path, &contents)) {
        std::fprintf(stderr, "certpick: cannot read %s\n", path);
        return 1;
    }
    // The limit is 134217727 octets. It keeps the later casts of sizes to int32_t in range, also
    // with the slack and the spare room added.
    if (contents.size() > 0x7FFFFFF) {
        std::fprintf(stderr, "certpick: %s is too large\n", path);
        return 1;
    }

    // Has to come before pemBody, which accepts any label and would send the body of a request on
    // to inspectCertificate.
    if (isRequestText(contents)) {
        std::printf("%s: PEM certificate request, %zu characters\n", path, contents.size());
        return inspectRequest(contents);
    }

    Octets der;
    std::string label, base64;
    if (pemBody(contents, &label, &base64)) {
        // Three octets for every four characters, and three more for an incomplete last group:
        // 1366 characters give 3 * 341 + 3 = 1026 octets of room.
        der.resize(3 * (base64.size() / 4) + 3);
        int32_t length = static_cast<int32_t>(der.size());
        const int32_t r = PemToDer(base64.data(), static_cast<int32_t>(base64.size()), der.data(), &length);
        if (r != 0) {
            std::fprintf(stderr, "certpick: the PEM block of %s does not decode: %s\n", path,
                         describe(r).c_str());
            return 1;
        }
        // Cuts the vector from its capacity to the decoded length, because inspectCertificate
        // takes the vector's size as the length of the input.
        der.resize(static_cast<size_t>(length));
        std::printf("%s: PEM \"%s\", %zu octets of DER\n", path, label.c_str(), der.size());
    } else {
        // Without a PEM block the file is taken as DER just as it is; whether it is DER shows only
        // in inspectCertificate.
        der.assign(contents.begin(), contents.end());
        std::printf("%s: DER, %zu octets\n", path, der.size());
    }
    if (der.empty()) {
        std::fprintf(stderr, "certpick: %s holds no certificate\n", path);
        return 1;
    }
    return inspectCertificate(der, options);
}

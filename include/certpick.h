/*
 * certpick: decode X.509 certificates and PKCS#10 certificate requests.
 *
 * The public interface of the library: the fourteen exported functions, the
 * item numbers that select what GetCertInfo returns, the selector options, the
 * result codes and the two request result layouts.
 *
 * Every export returns a signed 32-bit result code (0 for success) unless its
 * comment says it returns a measured length. Capacities are passed by pointer:
 * read on entry, overwritten on success with the number of octets written.
 */
#ifndef CERTPICK_H
#define CERTPICK_H

#include <stddef.h>
#include <stdint.h>

/* The library's version. */
#define CERTPICK_VERSION_MAJOR 0
#define CERTPICK_VERSION_MINOR 1
#define CERTPICK_VERSION_PATCH 0

/* The calling convention of every export: stdcall on 32-bit Windows (the
 * callee removes its arguments), the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define CERTPICK_CALL __stdcall
#else
#define CERTPICK_CALL
#endif

/* Export visibility: on Windows the module definition file names the
 * exports; elsewhere the shared library hides everything but these. */
#if !defined(_WIN32) && defined(__GNUC__)
#define CERTPICK_API __attribute__((visibility("default")))
#else
#define CERTPICK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------ */

#define CERTPICK_OK 0
#define CERTPICK_ERR_NO_RECORD (-1)      /* a working record cannot be allocated */
#define CERTPICK_ERR_BUFFER_TOO_SMALL 2  /* an output buffer is too small */
#define CERTPICK_ERR_ARGUMENT 5          /* argument out of range; no request header */
#define CERTPICK_ERR_TOO_LONG 6          /* serial number or request attribute too long */
#define CERTPICK_ERR_NO_MEMORY 10        /* working memory cannot be obtained */
#define CERTPICK_ERR_MALFORMED 11        /* certificate, name or extension DER malformed */
#define CERTPICK_ERR_BASE64 12           /* a character outside the Base64 alphabet */
#define CERTPICK_ERR_NOT_IN_PERIOD 13    /* the moment lies outside the validity period */
#define CERTPICK_ERR_REQUEST_MALFORMED 14 /* request DER malformed */

/* Offsets added by a stage to the code of the stage it called. */
#define CERTPICK_STAGE_EXTENSIONS 16
#define CERTPICK_STAGE_NAME 32
#define CERTPICK_STAGE_ENVELOPE 64
#define CERTPICK_STAGE_REQUEST 112
#define CERTPICK_STAGE_UTF8_TO_ANSI 128
#define CERTPICK_STAGE_BMP_TO_UTF8 144

/* ---- Selector of GetCertInfo -------------------------------------------- */

#define SELECTOR_ITEM_MASK 0x3FFu   /* bits 0 to 9: the item number */
#define SELECTOR_UTF8 0x400u        /* bit 10: BMPString as UTF-8, other values as stored */
#define SELECTOR_SERIAL_FORM_SHIFT 24 /* bits 24 to 31: the serial number form */

#define SERIAL_FORM_RAW 1u
#define SERIAL_FORM_HEX_UPPER 2u
#define SERIAL_FORM_HEX_LOWER 3u /* also every other value, 0 included */

/* ---- Item numbers -------------------------------------------------------- */

#define ITEM_TABLE_SLOTS 512

/* Computed items. */
#define ITEM_VERSION 0
#define ITEM_SERIAL_NUMBER 1
#define ITEM_SIGNATURE_ALGORITHM 2
#define ITEM_SIGNATURE_ALGORITHM_NAME 3
#define ITEM_NOT_BEFORE 21
#define ITEM_NOT_AFTER 22
#define ITEM_PUBLIC_KEY 39
#define ITEM_USER_PUBLIC_KEY 40
#define ITEM_ISSUER_UNIQUE_ID 41
#define ITEM_SUBJECT_UNIQUE_ID 42
#define ITEM_KEY_USAGE 44
#define ITEM_VENDOR_NUMBER 73
#define ITEM_AUTHORITY_KEY_ID 75
#define ITEM_SUBJECT_KEY_ID 76
#define ITEM_BASIC_CONSTRAINTS_CA 80
#define ITEM_NETSCAPE_CERT_TYPE 86
#define ITEM_OTHER_NAME_VALUE 116

/* Issuer name attributes. */
#define ITEM_ISSUER_COUNTRY 5
#define ITEM_ISSUER_ORGANIZATION 6
#define ITEM_ISSUER_ORG_UNITS 7 /* all values joined by "||" */
#define ITEM_ISSUER_STATE 8
#define ITEM_ISSUER_COMMON_NAME 9
#define ITEM_ISSUER_LOCALITY 10
#define ITEM_ISSUER_TITLE 11
#define ITEM_ISSUER_SURNAME 12
#define ITEM_ISSUER_GIVEN_NAME 13
#define ITEM_ISSUER_EMAIL 15
#define ITEM_ISSUER_POSTAL_ADDRESS 16
#define ITEM_ISSUER_POST_OFFICE_BOX 17
#define ITEM_ISSUER_POSTAL_CODE 18
#define ITEM_ISSUER_TELEPHONE 19
#define ITEM_ISSUER_TELEX 20
#define ITEM_ISSUER_GENERATION_QUALIFIER 119

/* Subject name attributes. */
#define ITEM_SUBJECT_COUNTRY 23
#define ITEM_SUBJECT_ORGANIZATION 24
#define ITEM_SUBJECT_ORG_UNIT 25 /* the first value */
#define ITEM_SUBJECT_STATE 26
#define ITEM_SUBJECT_COMMON_NAME 27
#define ITEM_SUBJECT_LOCALITY 28
#define ITEM_SUBJECT_TITLE 29
#define ITEM_SUBJECT_SURNAME 30
#define ITEM_SUBJECT_GIVEN_NAME 31
#define ITEM_SUBJECT_EMAIL 33
#define ITEM_SUBJECT_POSTAL_ADDRESS 34
#define ITEM_SUBJECT_POST_OFFICE_BOX 35
#define ITEM_SUBJECT_POSTAL_CODE 36
#define ITEM_SUBJECT_TELEPHONE 37
#define ITEM_SUBJECT_TELEX 38
#define ITEM_SUBJECT_SERIAL_NUMBER 88
#define ITEM_SUBJECT_DESCRIPTION 89
#define ITEM_SUBJECT_GENERATION_QUALIFIER 118
#define ITEM_SUBJECT_ORG_UNIT_LIST 220 /* the k-th value is item 220 + k */

/* Extension values. */
#define ITEM_SAN_EMAIL 43
#define ITEM_CRL_DISTRIBUTION_POINT 45
#define ITEM_EXT_5315_5_1 52
#define ITEM_EXT_5315_5_2 53
#define ITEM_EXT_5315_5_3 54
#define ITEM_EXT_5315_2_3 55
#define ITEM_EXT_5315_2_4 57
#define ITEM_SAN_DNS_NAMES 58 /* joined by ";" */
#define ITEM_SAN_IP_ADDRESS 59
#define ITEM_EXT_5315_5_6 60
#define ITEM_EXT_5315_5_8 69
#define ITEM_EXT_5315_5_9 70
#define ITEM_EXT_5315_5_11 71
#define ITEM_EXT_5315_5_12 72
#define ITEM_EXT_5315_2_1 74
#define ITEM_OCSP_URL 77
#define ITEM_OCSP_URL_LAST 78
#define ITEM_CRL_DISTRIBUTION_POINT_LAST 79
#define ITEM_EXT_86_11_7_1 81
#define ITEM_EXT_86_11_7_2 82
#define ITEM_EXT_86_11_7_3 83
#define ITEM_EXT_86_11_7_4 84
#define ITEM_EXT_86_11_7_5 85
#define ITEM_EXT_113731_9 100
#define ITEM_EXT_113731_10 101
#define ITEM_EXT_113731_11 102
#define ITEM_EXT_113731_14 103
#define ITEM_EXT_113731_15 104
#define ITEM_EXT_113731_16 105
#define ITEM_EXT_113731_17 106
#define ITEM_EXT_113731_22 107
#define ITEM_EXT_113731_23 108
#define ITEM_EXT_113731_24 109
#define ITEM_EXT_113731_25 110
#define ITEM_EXT_113731_29 111
#define ITEM_SAN_URI 112
#define ITEM_ISSUER_ALT_EMAIL 113
#define ITEM_ISSUER_ALT_URI 114
#define ITEM_EXT_86_11_7_9 131
#define ITEM_EXT_86_11_7_11 132
#define ITEM_EXT_10260_1 141
#define ITEM_EXT_10260_2 142
#define ITEM_EXT_10260_4 143
#define ITEM_EXT_10260_3 144
#define ITEM_EXT_10260_5 145
#define ITEM_EXT_10260_1_DIGIT 230
#define ITEM_EXT_10260_1_VALUE 231

/* ---- Request result layouts ---------------------------------------------- */

/* One value of a decoded request: its item number (0 ends the list), where
 * it lies in the caller's pool and how many octets it has (no NUL counted). */
typedef struct RequestEntry {
    int32_t item;
    int32_t offset;
    int32_t length;
} RequestEntry;

#define REQUEST_TEXT_FIELD_SIZE 256
#define REQUEST_DNS_NAMES_SIZE 4096
#define REQUEST_PUBLIC_KEY_SIZE 1024
#define REQUEST_ORG_UNIT_SLOTS 10

/* Sizes of the two request layouts, in octets. */
#define REQUEST_ENTRY_SIZE 12
#define REQUEST_RECORD_SIZE 10248

/* The entries a RequestEntry list passed to RC_decodep10pemtxtA must have
 * room for: the public key, the other-name value, twenty name and
 * alternative-name items and the terminating entry (item 0). */
#define REQUEST_LIST_MIN_ENTRIES 23

/* The fixed record filled by RC_decodep10pemtxt: 10,248 octets. Text fields
 * end with a NUL; publicKey and otherNameValue carry a separate length. */
typedef struct RequestRecord {
    uint8_t publicKey[REQUEST_PUBLIC_KEY_SIZE];
    int32_t publicKeyLength;
    uint8_t country[REQUEST_TEXT_FIELD_SIZE];
    uint8_t organization[REQUEST_TEXT_FIELD_SIZE];
    uint8_t organizationalUnit[REQUEST_TEXT_FIELD_SIZE];
    uint8_t stateOrProvince[REQUEST_TEXT_FIELD_SIZE];
    uint8_t commonName[REQUEST_TEXT_FIELD_SIZE];
    uint8_t locality[REQUEST_TEXT_FIELD_SIZE];
    uint8_t emailAddress[REQUEST_TEXT_FIELD_SIZE];
    uint8_t otherNameValue[REQUEST_TEXT_FIELD_SIZE];
    int32_t otherNameValueLength;
    uint8_t dnsNames[REQUEST_DNS_NAMES_SIZE];
    uint8_t ipAddress[REQUEST_TEXT_FIELD_SIZE];
    uint8_t uri[REQUEST_TEXT_FIELD_SIZE];
    uint8_t organizationalUnits[REQUEST_ORG_UNIT_SLOTS][REQUEST_TEXT_FIELD_SIZE];
} RequestRecord;

/* Output buffers of the exports that take no capacity (the caller's buffer
 * must be large enough; the library never writes beyond these sizes):
 * - CerExpand and GetPreCertVerified: body and signature as many octets as
 *   the certificate has (getcertlen), the algorithm OID content at most
 *   CERTPICK_ALGORITHM_SIZE;
 * - GetUsrPubKey: the modulus at most CERTPICK_MODULUS_SIZE;
 * - getTVL: the value at most the element's content length;
 * - RC_decodep10pemtxt: one RequestRecord; RC_decodep10pemtxtA: a list of
 *   REQUEST_LIST_MIN_ENTRIES entries. */
#define CERTPICK_ALGORITHM_SIZE 255
#define CERTPICK_MODULUS_SIZE 1024

/* The layouts are part of the binary interface: fail the build if a compiler
 * lays them out differently. C11 and C++11 have static assertions; older
 * languages get an array type whose size is negative when the test fails. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define CERTPICK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CERTPICK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define CERTPICK_ASSERT_NAME2(line) certpick_static_assert_##line
#define CERTPICK_ASSERT_NAME(line) CERTPICK_ASSERT_NAME2(line)
#define CERTPICK_STATIC_ASSERT(cond, msg) typedef char CERTPICK_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif
CERTPICK_STATIC_ASSERT(sizeof(RequestEntry) == REQUEST_ENTRY_SIZE, "RequestEntry is 12 octets");
CERTPICK_STATIC_ASSERT(sizeof(RequestRecord) == REQUEST_RECORD_SIZE, "RequestRecord is 10,248 octets");
CERTPICK_STATIC_ASSERT(offsetof(RequestEntry, offset) == 4, "RequestEntry.offset");
CERTPICK_STATIC_ASSERT(offsetof(RequestEntry, length) == 8, "RequestEntry.length");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, publicKeyLength) == 1024, "publicKeyLength");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, country) == 1028, "country");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, organization) == 1284, "organization");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, organizationalUnit) == 1540, "organizationalUnit");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, stateOrProvince) == 1796, "stateOrProvince");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, commonName) == 2052, "commonName");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, locality) == 2308, "locality");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, emailAddress) == 2564, "emailAddress");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, otherNameValue) == 2820, "otherNameValue");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, otherNameValueLength) == 3076, "otherNameValueLength");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, dnsNames) == 3080, "dnsNames");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, ipAddress) == 7176, "ipAddress");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, uri) == 7432, "uri");
CERTPICK_STATIC_ASSERT(offsetof(RequestRecord, organizationalUnits) == 7688, "organizationalUnits");

/* One entry of GetCertInfoList: the selector in, the answer out. */
typedef struct CertInfoEntry {
    int32_t selector; /* in: what GetCertInfo takes: item | SELECTOR_UTF8 | serial form */
    int32_t result;   /* out: what GetCertInfo returns for this selector */
    int32_t integer;  /* out: GetCertInfo's integer for it, starting from 0 */
    int32_t offset;   /* out: the value's first octet in the pool */
    int32_t length;   /* out: the value's length; a zero octet follows it in the pool */
} CertInfoEntry;      /* 20 octets */

#define CERT_INFO_ENTRY_SIZE 20

CERTPICK_STATIC_ASSERT(sizeof(CertInfoEntry) == CERT_INFO_ENTRY_SIZE, "CertInfoEntry is 20 octets");
CERTPICK_STATIC_ASSERT(offsetof(CertInfoEntry, result) == 4, "CertInfoEntry.result");
CERTPICK_STATIC_ASSERT(offsetof(CertInfoEntry, integer) == 8, "CertInfoEntry.integer");
CERTPICK_STATIC_ASSERT(offsetof(CertInfoEntry, offset) == 12, "CertInfoEntry.offset");
CERTPICK_STATIC_ASSERT(offsetof(CertInfoEntry, length) == 16, "CertInfoEntry.length");

/* ---- Exports ------------------------------------------------------------- */

/* Null pointers: a pointer argument that the call reads or writes through,
 * and for which no meaning of null is stated below, gives 5
 * (CERTPICK_ERR_ARGUMENT) with nothing written, tested before anything is
 * read or written; getcertlen returns 0 for a null element. A buffer that
 * goes with a length of 0 (or less) is never touched and may be null. */

/* Certificate query: one item of a DER certificate per call. The selector
 * holds the item number, SELECTOR_UTF8 and the serial number form.
 * outBuffer may be null (integer items). */
CERTPICK_API int32_t CERTPICK_CALL GetCertInfo(int32_t certLength, const uint8_t *cert, uint32_t selector,
                                  int32_t *outInteger, int32_t *inOutLength, uint8_t *outBuffer);

/* Many items of one certificate from one decoding. For each entry, result,
 * integer and the length octets at offset in the pool are what GetCertInfo
 * gives for its selector with a buffer large enough for any answer (integer
 * starting from 0; the exact-fill and one-octet-more rules never apply).
 * Values lie one after another in the pool, each followed by one zero octet;
 * an entry whose answer is not 0 has length 0 and takes its zero octet too.
 * An entry whose value does not fit in the rest of the pool gets result 2,
 * offset and length 0, and the later entries are still answered. Returns 0
 * when every entry was answered, with *inOutPoolLength the octets used; 2
 * when one or more did not fit, with *inOutPoolLength the pool size that
 * holds them all (a pool length of 0 and a null pool ask for that size).
 * 5, nothing written, for a null pointer (a null certificate with a length
 * of 1 or more, a null pool with a pool length above 0, null entries with a
 * count above 0, a null pool length), a count below 0 or a pool length below
 * 0. Octets of the pool beyond those used may be changed. */
CERTPICK_API int32_t CERTPICK_CALL GetCertInfoList(int32_t certLength, const uint8_t *cert,
                                      CertInfoEntry *entries, int32_t count, uint8_t *pool,
                                      int32_t *inOutPoolLength);

/* Splits a DER certificate into its whole signed body, its signature
 * algorithm OID content and its signature value. No capacities are passed:
 * the caller's buffers must hold the body, 255 octets and the signature.
 * Nothing outside the element the first header states (getcertlen octets)
 * is read, so a buffer that holds that many octets is safe whatever they
 * are; a part that runs past it ends the split with 11, the parts before it
 * written. The indefinite form (first length octet 0x80) and a four-octet
 * length of 2^31 or more state no such size: each part is then read by its
 * own length. */
CERTPICK_API int32_t CERTPICK_CALL CerExpand(const uint8_t *cert, uint8_t *body, int32_t *bodyLength,
                                uint8_t *algorithm, int32_t *algorithmLength,
                                uint8_t *signature, int32_t *signatureLength);

/* Returns the total size (header plus content) of the DER element at element;
 * 0 for a null element. Only the header (at most six octets) is read. The
 * sum wraps modulo 2^32 for a four-octet length near 2^32, and the
 * indefinite form 0x80 measures 130: neither is the element's size. */
CERTPICK_API int32_t CERTPICK_CALL getcertlen(const uint8_t *element);

/* Reports the value length and total size of the element; copies the value
 * (less a leading zero of an INTEGER or BIT STRING) when value is not null. */
CERTPICK_API int32_t CERTPICK_CALL getTVL(const uint8_t *element, uint8_t *value, int32_t *valueLength,
                             int32_t *elementSize);

/* Encodes one element from a tag (low octet) and value octets. A null value
 * or a value length of 0 encodes the tag and 00: two octets, refused with 2
 * (nothing written, length unchanged) when the capacity is below 2. */
CERTPICK_API int32_t CERTPICK_CALL encodeTVL(int32_t tag, const uint8_t *value, int32_t valueLength,
                                uint8_t *out, int32_t *inOutLength);

/* Base64 encoding and decoding of bare text (no armour, no line breaks). */
CERTPICK_API int32_t CERTPICK_CALL DerToPem(const uint8_t *input, int32_t inputLength, char *output,
                               int32_t *inOutLength);
CERTPICK_API int32_t CERTPICK_CALL PemToDer(const char *input, int32_t inputLength, uint8_t *output,
                               int32_t *inOutLength);
CERTPICK_API int32_t CERTPICK_CALL EncodePEMBlock(char *output, int32_t *inOutLength, const uint8_t *input,
                                     int32_t inputLength);
CERTPICK_API int32_t CERTPICK_CALL DecodePEMBlock(uint8_t *output, int32_t *inOutLength, const char *input,
                                     int32_t inputLength);

/* The modulus of the certificate's RSA public key, without its leading zero.
 * With a null outModulus only the length is reported. The certificate is
 * read at the length getcertlen gives and nothing beyond it. */
CERTPICK_API int32_t CERTPICK_CALL GetUsrPubKey(const uint8_t *cert, uint8_t *outModulus,
                                   int32_t *outModulusLength);

/* Tests a moment (an encoded UTCTime, or null for the current time in UTC)
 * against the validity period and, inside it only, splits the certificate.
 * The moment's two-digit year is 1950 to 1999 for 50 to 99 and 2000 to 2049
 * for 00 to 49; each date is compared by its first 14 characters
 * YYYYMMDDHHMMSS, so periods across a century hold. A moment or a date that
 * is not all digits gives 13. A null output gives 5 whatever the moment. */
CERTPICK_API int32_t CERTPICK_CALL GetPreCertVerified(int32_t certLength, const uint8_t *cert,
                                         const uint8_t *checkTime, int32_t *outBodyLength,
                                         uint8_t *outBody, int32_t *outAlgorithmLength,
                                         uint8_t *outAlgorithm, int32_t *outSignatureLength,
                                         uint8_t *outSignature);

/* Decodes a PEM-armoured PKCS#10 request into the fixed record. The text is
 * read up to its NUL, and at most textLength characters; working memory is
 * sized by what is read, so a NUL-terminated text may be passed with a
 * textLength larger than its own. */
CERTPICK_API int32_t CERTPICK_CALL RC_decodep10pemtxt(const char *text, int32_t textLength,
                                         RequestRecord *record);

/* Decodes a PEM-armoured PKCS#10 request into an entry list over the
 * caller's pool; the capacity is only read. The pool may be null when the
 * capacity is 0 or less. */
CERTPICK_API int32_t CERTPICK_CALL RC_decodep10pemtxtA(const char *text, int32_t textLength,
                                          RequestEntry *list, uint8_t *pool,
                                          const int32_t *poolCapacity);

#ifdef __cplusplus
}
#endif

#endif /* CERTPICK_H */

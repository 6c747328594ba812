// The signature algorithm identifiers and their names.
#include "cert/algorithm.h"

namespace certpick {

namespace {

// 1.2.840.10040.4.x (DSA), 1.2.156.10197.1.501 (SM2 with SM3) and
// 1.2.840.113549.1.1.x (PKCS #1), in content octets.
constexpr uint8_t DSA_ARC[] = {0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04};
constexpr uint8_t SM2_SM3[] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x75};
constexpr uint8_t PKCS1_ARC[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01};

constexpr int32_t ALGORITHM_NAME_SLOTS = 29;

// Names by algorithm index; unlisted positions are empty.
const char ALGORITHM_NAMES[ALGORITHM_NAME_SLOTS][64] = {
    "", "",
    "COID__md2WithRSAEncryption",
    "COID__md5WithRSAEncryption",
    "COID__sha1WithRSAEncryption",
    "RSAEncryption",
    "COID__md4WithRSAEncryption",
    "COID__dsa",
    "COID__dsa_with_sha",
    "", "", "", "", "", "", "", "", "",  // 9 to 17
    "", "", "", "", "", "", "", "", "",  // 18 to 26
    "COID__SM3WithSM2Encryption",
    "",
};

}  // namespace

int32_t classifySignatureAlgorithm(const DerCursor& oid) {
    const int last = peekOctet(oid, oid.left - 1);
    if (oid.left == 7 && startsWithOctets(oid, DSA_ARC, sizeof(DSA_ARC))) {
        if (last == 0x01) return ALGORITHM_DSA;
        if (last == 0x03) return ALGORITHM_DSA_SHA1;
        return ALGORITHM_UNKNOWN;
    }
    if (isOctets(oid, SM2_SM3, sizeof(SM2_SM3))) return ALGORITHM_SM3_SM2;
    if (oid.left == 9 && startsWithOctets(oid, PKCS1_ARC, sizeof(PKCS1_ARC))) {
        switch (last) {
            case 0x01: return ALGORITHM_RSA;
            case 0x02: return ALGORITHM_MD2_RSA;
            case 0x03: return ALGORITHM_MD4_RSA;
            case 0x04: return ALGORITHM_MD5_RSA;
            case 0x05: return ALGORITHM_SHA1_RSA;
            default: return ALGORITHM_UNKNOWN;
        }
    }
    return ALGORITHM_UNKNOWN;
}

const char* algorithmName(int32_t index) {
    if (index < 0 || index >= ALGORITHM_NAME_SLOTS) return nullptr;
    return ALGORITHM_NAMES[index];
}

}  // namespace certpick

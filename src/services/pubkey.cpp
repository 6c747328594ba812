// The modulus of a certificate's RSA public key.
#include <cstdint>

#include "certpick.h"
#include "der/der.h"
#include "der/tlv.h"
#include "support/arguments.h"

namespace certpick {
namespace {

// Room for the key octets the query delivers, and for the content of the
// key's outer SEQUENCE: the same limit as the certificate body's key field.
constexpr int32_t PUBKEY_WORK_CAPACITY = 1024;

// The longest modulus the caller's buffer has to hold.
constexpr int32_t PUBKEY_MODULUS_CAPACITY = 1024;

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
//
// Copies the modulus content (less the sign zero) of the key in `work`, the
// query's whole zero-filled work buffer, to `modulus`. The SEQUENCE is read
// within that buffer, so one that claims more than the key reads the zeros
// behind it; the modulus is read within the SEQUENCE's content. False, with
// nothing written, when the key is not a SEQUENCE beginning with an INTEGER
// or an element claims more octets than hold it: elliptic-curve points
// (04 ...), DSA keys (a bare INTEGER), empty keys and damaged encodings. An
// empty modulus (02 00, or a sign zero alone) is delivered as 0 octets.
bool readModulus(DerCursor work, uint8_t* modulus, int32_t* modulusLength) {
    if (!peekIs(work, 0x30)) return false;
    uint8_t sequenceContent[PUBKEY_WORK_CAPACITY];
    int32_t contentLength;
    int32_t elementSize;
    if (!readTVL(work, sequenceContent, PUBKEY_WORK_CAPACITY, &contentLength, &elementSize)) {
        return false;
    }
    DerCursor fields = cursorOver(sequenceContent, contentLength);
    if (!peekIs(fields, 0x02)) return false;
    // readTVL writes nothing when it fails, so the caller's buffer and
    // length stay as they were unless a modulus is delivered.
    return readTVL(fields, modulus, PUBKEY_MODULUS_CAPACITY, modulusLength, &elementSize);
}

}  // namespace
}  // namespace certpick

using namespace certpick;

extern "C" int32_t CERTPICK_CALL GetUsrPubKey(const uint8_t* cert, uint8_t* outModulus,
                                              int32_t* outModulusLength) {
    // A null modulus buffer asks for the length alone.
    if (anyNull(cert, outModulusLength)) return CERTPICK_ERR_ARGUMENT;
    // No length is passed: the certificate's own header says how long it is.
    const int32_t certLength = getcertlen(cert);

    // The key is read within the whole work buffer, zero behind the key
    // octets (the query zero-fills its capacity; the buffer starts zeroed).
    uint8_t key[PUBKEY_WORK_CAPACITY] = {};
    int32_t keyLength = PUBKEY_WORK_CAPACITY;
    int32_t keyCount = 0;
    const int32_t result =
        GetCertInfo(certLength, cert, ITEM_USER_PUBLIC_KEY, &keyCount, &keyLength, key);
    if (result != CERTPICK_OK) return result;

    // The integer carries the key's length as well (the reported length is
    // cleared when the key fills the whole work buffer): a longer key than
    // the buffer holds is not read.
    if (keyCount < 0 || keyCount > PUBKEY_WORK_CAPACITY) return CERTPICK_ERR_MALFORMED;

    if (!readModulus(cursorOver(key, PUBKEY_WORK_CAPACITY), outModulus, outModulusLength)) {
        return CERTPICK_ERR_MALFORMED;
    }
    return CERTPICK_OK;
}

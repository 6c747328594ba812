// The modulus of a certificate's RSA public key: the key from the internal
// query, its modulus read as an element within the key.
#include "services/pubkey.h"

#include <cstdint>

#include "certpick.h"
#include "der/der.h"
#include "der/tags.h"
#include "der/tlv.h"
#include "query/query.h"
#include "support/arguments.h"

namespace certpick {

bool readModulus(DerCursor work, uint8_t* modulus, int32_t* modulusLength) {
    if (!peekIs(work, TAG_SEQUENCE)) return false;
    uint8_t sequenceContent[PUBKEY_WORK_CAPACITY];
    int32_t contentLength;
    int32_t elementSize;
    if (!readTVL(work, sequenceContent, PUBKEY_WORK_CAPACITY, &contentLength, &elementSize)) {
        return false;
    }
    DerCursor fields = cursorOver(sequenceContent, contentLength);
    if (!peekIs(fields, TAG_INTEGER)) return false;
    // readTVL writes nothing when it fails, so the caller's buffer and
    // length stay as they were unless a modulus is delivered.
    return readTVL(fields, modulus, PUBKEY_MODULUS_CAPACITY, modulusLength, &elementSize);
}

}  // namespace certpick

using namespace certpick;

extern "C" int32_t CERTPICK_CALL GetUsrPubKey(const uint8_t* cert, uint8_t* outModulus,
                                              int32_t* outModulusLength) {
    // A null modulus buffer asks for the length alone.
    if (anyNull(cert, outModulusLength)) return CERTPICK_ERR_ARGUMENT;
    // No length is passed: the certificate's own header says how long it is,
    // measured as getcertlen measures it.
    const int32_t certLength = measureElement(cert);

    // The key, with its own length, in a work buffer that is zero behind it;
    // the modulus is read within the whole buffer.
    uint8_t key[PUBKEY_WORK_CAPACITY] = {};
    int32_t keyLength = 0;
    int32_t keyInteger = 0;
    const ItemRequest request{ITEM_USER_PUBLIC_KEY, key, PUBKEY_WORK_CAPACITY, &keyLength, &keyInteger};
    const int32_t result = queryCertificate(cursorOver(cert, certLength), &request, 1);
    if (result != CERTPICK_OK) return result;
    // The body walk keeps no longer key than the buffer holds.
    if (keyLength < 0 || keyLength > PUBKEY_WORK_CAPACITY) return CERTPICK_ERR_MALFORMED;

    if (!readModulus(cursorOver(key, PUBKEY_WORK_CAPACITY), outModulus, outModulusLength)) {
        return CERTPICK_ERR_MALFORMED;
    }
    return CERTPICK_OK;
}

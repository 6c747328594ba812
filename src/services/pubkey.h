// The modulus of a certificate's RSA public key (GetUsrPubKey), below its
// export.
#ifndef CERTPICK_SERVICES_PUBKEY_H
#define CERTPICK_SERVICES_PUBKEY_H

#include <cstdint>

#include "der/der.h"

namespace certpick {

// Room for the key octets of a certificate and for the content of the key's
// outer SEQUENCE: the same limit as the certificate body's key field.
constexpr int32_t PUBKEY_WORK_CAPACITY = 1024;

// The longest modulus the caller's buffer has to hold.
constexpr int32_t PUBKEY_MODULUS_CAPACITY = 1024;

// RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
//
// Copies the modulus content (less the sign zero) of the key in `work`, a
// work buffer of PUBKEY_WORK_CAPACITY octets that is zero behind the key
// octets, to `modulus`. The SEQUENCE is read within that buffer, so one that
// claims more than the key reads the zeros behind it; the modulus is read
// within the SEQUENCE's content. False, with nothing written, when the key
// is not a SEQUENCE beginning with an INTEGER or an element claims more
// octets than hold it: elliptic-curve points (04 ...), DSA keys (a bare
// INTEGER), empty keys and damaged encodings. An empty modulus (02 00, or a
// sign zero alone) is delivered as 0 octets.
[[nodiscard]] bool readModulus(DerCursor work, uint8_t* modulus, int32_t* modulusLength);

}  // namespace certpick

#endif

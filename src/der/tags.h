// The tag octets the decoders test, in one place. Tags are single octets:
// the universal types by their number, the context-specific ones as class
// bits plus their number.
#ifndef CERTPICK_DER_TAGS_H
#define CERTPICK_DER_TAGS_H

#include <cstdint>

namespace certpick {

constexpr uint8_t TAG_BOOLEAN = 0x01;
constexpr uint8_t TAG_INTEGER = 0x02;
constexpr uint8_t TAG_BIT_STRING = 0x03;
constexpr uint8_t TAG_OCTET_STRING = 0x04;
constexpr uint8_t TAG_NULL = 0x05;
constexpr uint8_t TAG_OID = 0x06;
constexpr uint8_t TAG_UTF8_STRING = 0x0C;  // 12
constexpr uint8_t TAG_PRINTABLE_STRING = 0x13;
constexpr uint8_t TAG_T61_STRING = 0x14;  // 20
constexpr uint8_t TAG_IA5_STRING = 0x16;
constexpr uint8_t TAG_UTC_TIME = 0x17;
constexpr uint8_t TAG_BMP_STRING = 0x1E;  // 30
constexpr uint8_t TAG_SEQUENCE = 0x30;
constexpr uint8_t TAG_SET = 0x31;

// [n] IMPLICIT on a primitive value: 0x80 + n.
constexpr uint8_t contextTag(int n) { return static_cast<uint8_t>(0x80 | n); }

// [n] on a constructed value (EXPLICIT, or IMPLICIT over a SEQUENCE): 0xA0 + n.
constexpr uint8_t contextConstructedTag(int n) { return static_cast<uint8_t>(0xA0 | n); }

}  // namespace certpick

#endif

// Reference models of the element primitives (getcertlen, getTVL,
// encodeTVL), Base64 (DerToPem, PemToDer and the block forms), the
// certificate split (CerExpand) and the two certificate services
// (GetUsrPubKey, GetPreCertVerified), written from their documented
// behaviour for differential tests.
//
// The models read the way the documented operations read: by position and
// without bounds. Every read goes through a View that gives zero at and past
// the end of the octets it was handed (an endless zero guard zone) and
// records that it happened; a copy past the end of a model buffer is
// recorded the same way and not made. Results with such a record lie
// outside what can be compared: there the library chooses its own report.
#ifndef CERTPICK_TESTS_MODEL_REQUEST_DER_MODEL_H
#define CERTPICK_TESTS_MODEL_REQUEST_DER_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace refmodel {

using Bytes = std::vector<uint8_t>;

// Why a modelled result cannot be compared.
struct Bounds {
    bool outside = false;  // a read at or past the end, a write past a buffer
    std::string why;       // the first reason, for messages
    void mark(const std::string& reason) {
        if (!outside) why = reason;
        outside = true;
    }
};

// `size` readable octets at `data`; reads elsewhere give 0 and are recorded.
struct View {
    const uint8_t* data;
    int64_t size;
    Bounds* bounds;
    uint8_t at(int64_t i) const {
        if (i < 0 || i >= size) return outsideAt(i);
        return data[i];
    }
    uint8_t outsideAt(int64_t i) const;
    // The n octets from offset i (each read recorded as above).
    Bytes slice(int64_t i, int64_t n) const;
};

// Length octets at offset i of v: count 1, 2, 3 or 5 and the value as the
// documented forms give it (the four-octet form as an unsigned number).
struct LengthOctets {
    int32_t count;
    int64_t value;
};
LengthOctets decodeLen(const View& v, int64_t i);
int32_t countLenOctets(const View& v, int64_t i);

// Element size at offset i (header plus content), in 64 bits.
int64_t getcertlen(const View& v, int64_t i);

struct TVL {
    int32_t valueLength = 0;
    int32_t elementSize = 0;
    Bytes value;  // the octets a destination receives
};
TVL getTVL(const View& element);

struct Encoded {
    int32_t code = 0;
    int32_t length = 0;  // the length output after the call
    Bytes out;           // the octets written (length of them)
};
// value null is given as hasValue false.
Encoded encodeTVL(int32_t tag, bool hasValue, const Bytes& value, int32_t valueLength,
                  int32_t capacity);

// Base64. `out` holds the octets written, also the partial output of a
// decoding that stops with 12; `length` is the length output afterwards.
Encoded encodeBase64(const Bytes& in, int32_t capacity);
// A text whose length is not a multiple of four, or shorter than four, is
// recorded in bounds (its last group is the library's choice).
Encoded decodeBase64(const View& text, int32_t n, int32_t capacity);

struct Split {
    int32_t code = 0;
    bool bodyWritten = false, algorithmWritten = false, signatureWritten = false;
    Bytes body, algorithm, signature;
};
// The split of the certificate at the start of v.
Split cerExpand(const View& cert);

struct Modulus {
    int32_t code = 0;
    bool written = false;
    Bytes modulus;
};
// GetUsrPubKey as its composition: the library's GetCertInfo for item 40
// (taken as given), then the modelled getTVL twice over its work buffers.
Modulus getUsrPubKey(const Bytes& cert, Bounds* bounds);

struct Verified {
    int32_t code = 0;
    Split split;  // meaningful when code is 0
};
// GetPreCertVerified with a given moment (the twelve digits YYMMDDHHMMSS), as
// its composition: GetCertInfo for items 21 and 22, the moment with its
// UTCTime century against the first fourteen characters of each date, then
// the modelled split.
Verified getPreCertVerified(const Bytes& cert, int32_t certLength, const std::string& moment,
                            Bounds* bounds);

}  // namespace refmodel

#endif

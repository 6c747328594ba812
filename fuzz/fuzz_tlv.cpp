// Element reading and writing over arbitrary octets: the bounded reader over
// the input as it stands, the exports over a copy large enough for what the
// header claims, and the encoder with a capacity taken from the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "certpick.h"
#include "der/der.h"
#include "der/tlv.h"
#include "der_mutator.h"

using namespace certpick;

namespace {

[[noreturn]] void fail() { std::abort(); }

// Checks the bounded reader against the unbounded export on the same element.
void readElement(const uint8_t* data, int32_t size) {
    std::vector<uint8_t> value(static_cast<size_t>(size) + 1);
    int32_t valueLength = -1, elementSize = -1;
    const bool ok = readTVL(cursorOver(data, size), value.data(), size, &valueLength, &elementSize);
    if (!ok) return;
    if (valueLength < 0 || elementSize < 2 || elementSize > size || valueLength > elementSize - 2) fail();

    // The element fits the input, so the exports may read it in place.
    std::vector<uint8_t> exported(static_cast<size_t>(valueLength) + 1);
    int32_t exportedLength = -1, exportedSize = -1;
    getTVL(data, exported.data(), &exportedLength, &exportedSize);
    if (exportedLength != valueLength || exportedSize != elementSize) fail();
    if (valueLength > 0 && std::memcmp(exported.data(), value.data(), static_cast<size_t>(valueLength)) != 0)
        fail();
    // getcertlen measures the header it reads; for a first length octet of
    // zero both agree on 2.
    if (getcertlen(data) != elementSize) fail();
}

// The exports on a buffer as large as the header claims, when that is small.
void readClaimed(const uint8_t* data, int32_t size) {
    if (size < 1) return;
    std::vector<uint8_t> header(6, 0);
    std::memcpy(header.data(), data, static_cast<size_t>(size < 6 ? size : 6));
    // A four-octet length of 2^31 or more is outside what the library
    // handles (getcertlen's sum wraps there).
    if (header[1] == 0x84 && header[2] >= 0x80) return;
    const int32_t claimed = getcertlen(header.data());
    if (claimed < 2 || claimed > (1 << 20)) return;
    std::vector<uint8_t> element(static_cast<size_t>(claimed), 0);
    std::memcpy(element.data(), data, static_cast<size_t>(size < claimed ? size : claimed));
    std::vector<uint8_t> value(static_cast<size_t>(claimed));
    int32_t valueLength = -1, elementSize = -1;
    getTVL(element.data(), value.data(), &valueLength, &elementSize);
    if (elementSize != claimed || valueLength < 0 || valueLength > claimed) fail();
    int32_t nullLength = -1, nullSize = -1;
    getTVL(element.data(), nullptr, &nullLength, &nullSize);
    if (nullLength != valueLength || nullSize != elementSize) fail();
}

// Encodes the input after its first five octets with a tag and capacity
// taken from them, and reads the result back.
void encodeElement(const uint8_t* data, int32_t size) {
    if (size < 5) return;
    const int32_t tag = data[0];
    const int32_t capacity = static_cast<int32_t>((uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]) %
                                                  static_cast<uint32_t>(size + 16)) - 2;
    const bool nullValue = (data[4] & 1) != 0;
    const uint8_t* value = data + 5;
    const int32_t valueLength = size - 5;
    const size_t room = static_cast<size_t>(capacity > 2 ? capacity : 2);
    std::vector<uint8_t> out(room, 0xEE);
    int32_t length = capacity;
    const int32_t code = encodeTVL(tag, nullValue ? nullptr : value, valueLength, out.data(), &length);
    if (code == CERTPICK_ERR_BUFFER_TOO_SMALL) {
        if (length != capacity) fail();
        for (uint8_t o : out)
            if (o != 0xEE) fail();
        return;
    }
    if (code != 0 || length < 2 || static_cast<size_t>(length) > room) fail();
    if (nullValue || valueLength == 0) {
        if (length != 2 || out[0] != static_cast<uint8_t>(tag) || out[1] != 0) fail();
        return;
    }
    if (length > capacity) fail();
    int32_t backLength = -1, backSize = -1;
    std::vector<uint8_t> back(static_cast<size_t>(length));
    if (!readTVL(cursorOver(out.data(), length), back.data(), length, &backLength, &backSize)) fail();
    if (backSize != length) fail();
    // INTEGER and BIT STRING drop the zero the encoder added; a value whose
    // own first octet is zero loses that one instead, in which case the
    // read-back starts one octet later.
    const bool added = tag == 0x03 || (tag == 0x02 && value[0] >= 0x80);
    if (!added && (tag == 0x02 || tag == 0x03) && value[0] == 0x00) {
        if (backLength != valueLength - 1 ||
            (backLength > 0 && std::memcmp(back.data(), value + 1, static_cast<size_t>(backLength)) != 0))
            fail();
        return;
    }
    if (backLength != valueLength || std::memcmp(back.data(), value, static_cast<size_t>(valueLength)) != 0) fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    readElement(data, n);
    readClaimed(data, n);
    encodeElement(data, n);
    // The length forms alone, bounded, on every offset of the input.
    for (int32_t i = 0; i < n && i < 64; ++i) {
        DerCursor c = cursorOver(data + i, n - i);
        int32_t length;
        DerCursor probe = c;
        if (takeLength(probe, &length) && (length < 0 || probe.left > c.left)) fail();
        skipElement(c);
    }
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)

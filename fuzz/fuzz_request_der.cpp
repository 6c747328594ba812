// Fuzz target for the request body decoder, reached two ways from DER.
//
// Input: DER octets. They are decoded by decodeRequestBody from a heap block
// of exactly their size with a pool as large as they are, and then armoured
// (Base64 in lines of 64 under the NEW header) and decoded again through
// RC_decodep10pemtxtA with a pool as large as the text. Both ways must give
// the same result and the same values, and the list must stay within its
// 23 entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "certpick.h"
#include "request/request.h"
#include "der_mutator.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::string armour(const uint8_t* in, size_t n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (i + 1 < n ? uint32_t{in[i + 1]} << 8 : 0) |
                           (i + 2 < n ? uint32_t{in[i + 2]} : 0);
        b64 += alphabet[(v >> 18) & 63];
        b64 += alphabet[(v >> 12) & 63];
        b64 += i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        b64 += i + 2 < n ? alphabet[v & 63] : '=';
    }
    std::string text = "-----BEGIN NEW CERTIFICATE REQUEST-----\n";
    for (size_t i = 0; i < b64.size(); i += 64) text += b64.substr(i, 64) + "\n";
    return text + "-----END NEW CERTIFICATE REQUEST-----\n";
}

constexpr int LIST_SLOTS = 64;

int entriesOf(const RequestEntry* list) {
    int i = 0;
    while (i < LIST_SLOTS && list[i].item != 0) ++i;
    return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    std::unique_ptr<uint8_t[]> der(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(der.get(), data, size);
    int32_t derCapacity = static_cast<int32_t>(size);
    std::unique_ptr<uint8_t[]> derPool(new uint8_t[size ? size : 1]);
    RequestEntry derList[LIST_SLOTS];
    std::memset(derList, 0, sizeof(derList));
    const int32_t direct = certpick::decodeRequestBody(der.get(), static_cast<int32_t>(size), derList,
                                                       derPool.get(), &derCapacity);

    const std::string text = armour(data, size);
    int32_t textCapacity = static_cast<int32_t>(text.size());
    std::unique_ptr<uint8_t[]> textPool(new uint8_t[text.size()]);
    RequestEntry textList[LIST_SLOTS];
    std::memset(textList, 0, sizeof(textList));
    const int32_t armoured = RC_decodep10pemtxtA(text.c_str(), static_cast<int32_t>(text.size()), textList,
                                                 textPool.get(), &textCapacity);
    if (direct != 0) {
        // The larger text pool can only turn "does not fit" into success.
        require(armoured == direct || direct == 2 || direct == 130);
        return 0;
    }
    require(armoured == 0);
    const int entries = entriesOf(derList);
    require(entries < certpick::REQUEST_LIST_MAX_ENTRIES && entries == entriesOf(textList));
    for (int i = 0; i < entries; ++i) {
        require(derList[i].item == textList[i].item && derList[i].length == textList[i].length &&
                derList[i].offset == textList[i].offset);
        require(std::memcmp(derPool.get() + derList[i].offset, textPool.get() + textList[i].offset,
                            static_cast<size_t>(derList[i].length)) == 0);
    }
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)

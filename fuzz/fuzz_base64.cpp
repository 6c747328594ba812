// Base64 over arbitrary input: decoding and encoding with capacities taken
// from the input, every output an exact heap block, the round trip
// encode-then-decode giving the input back, and every vector path the CPU
// has giving the portable path's results and output octets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "certpick.h"
#include "der/base64.h"

using namespace certpick;

namespace {

[[noreturn]] void fail() { std::abort(); }

int64_t textFor(int32_t n) { return int64_t{4} * (n / 3) + (n % 3 ? 4 : 0); }
int64_t octetsFor(int32_t n) { return int64_t{3} * (n / 4) + (n % 4 ? 3 : 0); }

// Decoding and encoding on each available vector path against the portable
// one: same result, same length, same output block (pre-filled alike).
void comparePaths(const uint8_t* in, int32_t n) {
    const Base64Path paths[] = {BASE64_SSSE3, BASE64_AVX2};
    const size_t decodedSize = static_cast<size_t>(octetsFor(n));
    const size_t encodedSize = static_cast<size_t>(textFor(n));
    const char* text = reinterpret_cast<const char*>(in);
    std::vector<uint8_t> want(decodedSize + 1, 0xEE);
    int32_t wantLength = static_cast<int32_t>(decodedSize);
    const int32_t wantCode = decodeBase64On(BASE64_PORTABLE, text, n, want.data(), &wantLength);
    std::vector<char> wantText(encodedSize + 1, '#');
    int32_t wantTextLength = static_cast<int32_t>(encodedSize);
    if (encodeBase64On(BASE64_PORTABLE, in, n, wantText.data(), &wantTextLength) != 0) fail();
    for (Base64Path path : paths) {
        if (!base64PathAvailable(path)) continue;
        std::vector<uint8_t> got(decodedSize + 1, 0xEE);
        int32_t gotLength = static_cast<int32_t>(decodedSize);
        if (decodeBase64On(path, text, n, got.data(), &gotLength) != wantCode) fail();
        if (gotLength != wantLength || got != want) fail();
        std::vector<char> gotText(encodedSize + 1, '#');
        int32_t gotTextLength = static_cast<int32_t>(encodedSize);
        if (encodeBase64On(path, in, n, gotText.data(), &gotTextLength) != 0) fail();
        if (gotTextLength != wantTextLength || gotText != wantText) fail();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    // The first two octets choose the capacities; the rest is the input.
    const int32_t slack = static_cast<int32_t>(data[0]) - 128;
    const int32_t n = static_cast<int32_t>(size - 2);
    const uint8_t* in = data + 2;
    const char* text = reinterpret_cast<const char*>(in);
    comparePaths(in, n);

    // Decoding the input as text.
    {
        const int64_t required = octetsFor(n);
        int32_t capacity = static_cast<int32_t>(required) + (data[1] & 1 ? slack % 4 : 0);
        std::vector<uint8_t> out(static_cast<size_t>(capacity > 0 ? capacity : 0));
        int32_t length = capacity;
        const int32_t code = decodeBase64(text, n, out.data(), &length);
        if (code == CERTPICK_ERR_BUFFER_TOO_SMALL) {
            if (capacity >= required || length != capacity) fail();
        } else if (code == CERTPICK_ERR_BASE64) {
            if (length != capacity) fail();
        } else if (code == 0) {
            if (length < 0 || length > capacity || length > required) fail();
        } else {
            fail();
        }
    }

    // Encoding the input as octets, then decoding what came out.
    {
        const int64_t required = textFor(n);
        const int32_t capacity = static_cast<int32_t>(required) + (data[1] & 2 ? slack % 5 : 0);
        std::vector<char> out(static_cast<size_t>(capacity > 0 ? capacity : 0));
        int32_t length = capacity;
        const int32_t code = encodeBase64(in, n, out.data(), &length);
        if (capacity < required) {
            if (code != CERTPICK_ERR_BUFFER_TOO_SMALL || length != capacity) fail();
            return 0;
        }
        if (code != 0 || length != required) fail();

        std::vector<uint8_t> back(static_cast<size_t>(octetsFor(length)));
        int32_t backLength = static_cast<int32_t>(back.size());
        if (decodeBase64(out.data(), length, back.data(), &backLength) != 0) fail();
        if (backLength != n || (n > 0 && std::memcmp(back.data(), in, static_cast<size_t>(n)) != 0)) fail();
    }
    return 0;
}

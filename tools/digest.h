// SHA-1 and SHA-256 of a whole input, for the certificate fingerprints.
#ifndef CERTPICK_TOOLS_DIGEST_H
#define CERTPICK_TOOLS_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace inspect {

// The digests of the `n` octets at `data` (which may be null when `n` is 0),
// compressed with the processor's SHA instructions where it has them and
// with the portable code otherwise.
std::array<uint8_t, 20> sha1(const uint8_t* data, size_t n);
std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n);

// How the blocks are compressed: the x86 SHA instructions, or portable code
// that runs on any processor. Tests and the benchmark ask for each.
enum class DigestEngine { shaInstructions, portable };

// True when this build and this processor can run the SHA instructions
// (SHA, SSE4.1 and SSSE3).
bool hasShaInstructions();

// The same digests with the engine named; `shaInstructions` where the
// processor lacks them compresses with the portable code.
std::array<uint8_t, 20> sha1(const uint8_t* data, size_t n, DigestEngine engine);
std::array<uint8_t, 32> sha256(const uint8_t* data, size_t n, DigestEngine engine);

// "AB:CD:..." as fingerprints are usually written.
std::string fingerprintText(const uint8_t* digest, size_t n);
// The same text into the 3 * n - 1 octets at out (none for n = 0); returns their end.
char* writeFingerprint(char* out, const uint8_t* digest, size_t n);

}  // namespace inspect

#endif

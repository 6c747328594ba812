// A libFuzzer mutator that knows DER. The input is read as a tree of
// elements (one tag octet, the length forms of the library, content that is
// itself a run of elements where it parses as one: constructed tags, OCTET
// STRINGs and BIT STRINGs holding DER); one element is changed at a time and
// the lengths of every enclosing element are encoded again, so that the rest
// stays well formed and the decoders get past the first length. A quarter
// of the calls, and every input that is not DER, go to libFuzzer's own byte
// mutations instead.
//
// A target opts in with one line after its LLVMFuzzerTestOneInput:
//   CERTPICK_DER_MUTATOR(prefix, form)
// where prefix is the number of leading octets that are the target's own
// parameters (left to the byte mutations) and form is DerForm::Der for DER
// input or DerForm::Pem for armoured text (the Base64 body is decoded,
// mutated as DER and armoured again).
#ifndef CERTPICK_FUZZ_DER_MUTATOR_H
#define CERTPICK_FUZZ_DER_MUTATOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace derfuzz {

enum class DerForm { Der, Pem };

// One element. A node either has children (content = lead octets, then the
// children's encodings) or only raw content. lengthOctets, when not empty,
// replaces the length the node would be given: a mutated length form.
struct Node {
    uint8_t tag = 0;
    std::vector<uint8_t> lengthOctets;
    size_t longForm = 0;  // octets of a longer-than-needed length form read
    std::vector<uint8_t> lead;  // a BIT STRING's unused-bits octet
    std::vector<uint8_t> content;
    std::vector<Node> children;
    bool nested = false;
};

// A parsed input: the top-level elements and what follows them unparsed.
struct Tree {
    std::vector<Node> elements;
    std::vector<uint8_t> tail;
};

// Reads data as a tree; false when not even the first element parses.
bool parseTree(const uint8_t* data, size_t size, Tree* tree);

// The encoding of a tree: every length recomputed (minimal form) except
// those a node overrides.
std::vector<uint8_t> encodeTree(const Tree& tree);

// Minimal DER length octets of n.
std::vector<uint8_t> encodeLength(size_t n);

// Byte-level mutation of a buffer in place (libFuzzer's LLVMFuzzerMutate in
// the targets): returns the new size, at most maxSize.
using ByteMutator = size_t (*)(uint8_t* data, size_t size, size_t maxSize);

// Changes one element of the tree (chosen with seed). Returns false when the
// tree has no element.
bool mutateTree(Tree* tree, unsigned seed, ByteMutator bytes);

// The whole custom mutation: data[0..prefix) is left to the byte mutator,
// the rest is DER or armoured text. Returns the new size (<= maxSize).
size_t mutate(uint8_t* data, size_t size, size_t maxSize, unsigned seed, size_t prefix, DerForm form,
              ByteMutator bytes);

// Armoured text: the Base64 body between the first BEGIN and END lines,
// decoded; false when there is no armour or the body is not Base64.
bool dearmour(const uint8_t* text, size_t size, std::vector<uint8_t>* header, std::vector<uint8_t>* der,
              std::vector<uint8_t>* footer);
std::vector<uint8_t> armour(const std::vector<uint8_t>& header, const std::vector<uint8_t>& der,
                            const std::vector<uint8_t>& footer);

}  // namespace derfuzz

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

#define CERTPICK_DER_MUTATOR(prefix, form)                                                              \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) { \
        return derfuzz::mutate(data, size, maxSize, seed, (prefix), derfuzz::DerForm::form,             \
                               LLVMFuzzerMutate);                                                       \
    }

#endif

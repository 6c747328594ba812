// The DER-aware mutator of the fuzz targets (see der_mutator.h).
#include "der_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

namespace derfuzz {

namespace {

// Content is read as nested elements no deeper than this.
constexpr int MAX_DEPTH = 48;

using Rng = std::minstd_rand;

// With n == 0 the result is 0 and nothing is drawn from rng, so the size of an empty vector may be
// passed as long as the result is not used as an index.
size_t below(Rng& rng, size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % n); }

// Reads the element at data[*pos]; false when its header or content is not
// all within size.
bool parseElement(const uint8_t* data, size_t size, size_t* pos, Node* node, int depth);

// Reads data[0..size) as a run of elements; false unless the run ends
// exactly at size.
bool parseRun(const uint8_t* data, size_t size, std::vector<Node>* run, int depth) {
    // An empty range gives true with no elements, so parseElement checks that there is content
    // before it calls this. After false, run may still hold the elements read so far.
    size_t pos = 0;
    while (pos < size) {
        Node node;
        if (!parseElement(data, size, &pos, &node, depth)) return false;
        run->push_back(std::move(node));
    }
    return true;
}

// Calls parseRun for nested content, which calls back here one level deeper. *pos moves only after
// header and length have passed their checks, so on false it still marks the start of the element.
bool parseElement(const uint8_t* data, size_t size, size_t* pos, Node* node, int depth) {
    size_t at = *pos;
    if (size - at < 2) return false;
    node->tag = data[at];
    const uint8_t first = data[at + 1];
    at += 2;
    size_t length = first;
    size_t form = 0;
    if (first >= 0x80) {
        form = first - 0x80u;
        // The indefinite form (0x80) and more than four length octets are refused. For 82 01 00,
        // form is 2 and the loop gives 1 << 8 | 0 = 256.
        if (form == 0 || form > 4 || size - at < form) return false;
        length = 0;
        for (size_t i = 0; i < form; ++i) length = length << 8 | data[at + i];
        at += form;
        // A long form that is not the shortest one is kept.
        if (encodeLength(length).size() != form + 1) node->longForm = form;
    }
    // Compared by subtraction, because at + length could wrap where size_t has 32 bits.
    if (length > size - at) return false;
    const uint8_t* content = data + at;
    *pos = at + length;

    // At the depth limit the content stays raw, which bounds the recursion on deeply nested input.
    if (depth < MAX_DEPTH) {
        size_t lead = 0;
        bool tryNested = (node->tag & 0x20) != 0 || node->tag == 0x04;
        // A BIT STRING is tried as nested when its unused-bits octet is 0. That octet goes to
        // lead: content 00 02 01 05 gives lead 00 and one child, 02 01 05.
        if (node->tag == 0x03 && length > 1 && content[0] == 0) {
            lead = 1;
            tryNested = true;
        }
        std::vector<Node> children;
        // All or nothing: if the run fails part of the way, the local children are dropped and the
        // whole content is kept raw below. An OCTET STRING whose octets merely happen to parse
        // becomes nested as well.
        if (tryNested && length > lead && parseRun(content + lead, length - lead, &children, depth + 1)) {
            node->nested = true;
            node->lead.assign(content, content + lead);
            node->children = std::move(children);
            return true;
        }
        // An empty constructed element is nested without children, so that mutateTree can give it
        // one. An empty OCTET STRING stays raw.
        if ((node->tag & 0x20) != 0 && length == 0) {
            node->nested = true;
            return true;
        }
    }
    node->content.assign(content, content + length);
    return true;
}

// Fills from the last octet backwards, padding with zeros or dropping high octets: 300 gives 01 2C
// in two octets and 00 01 2C in three.
std::vector<uint8_t> bigEndian(uint64_t value, size_t octets) {
    std::vector<uint8_t> out(octets);
    for (size_t i = 0; i < octets; ++i) out[octets - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    return out;
}

void encodeNode(const Node& node, std::vector<uint8_t>* out);

// Works from the inside out with encodeNode: the children are encoded first, so a change deep in
// the tree reaches the computed length of each enclosing element.
std::vector<uint8_t> contentOf(const Node& node) {
    if (!node.nested) return node.content;
    std::vector<uint8_t> body = node.lead;
    for (const Node& child : node.children) encodeNode(child, &body);
    return body;
}

void encodeNode(const Node& node, std::vector<uint8_t>* out) {
    const std::vector<uint8_t> body = contentOf(node);
    out->push_back(node.tag);
    // A mutated length comes before any other and is written whatever the size of body, so it may
    // contradict the content.
    if (!node.lengthOctets.empty()) {
        out->insert(out->end(), node.lengthOctets.begin(), node.lengthOctets.end());
    } else if (node.longForm > 0 && (node.longForm == 4 || body.size() >> (8 * node.longForm) == 0)) {
        // The form read from the input is kept while it can hold the new size: 5 octets with
        // longForm 2 give 82 00 05. The condition tests longForm 4 first, which avoids shifting a
        // 32-bit size_t by its full width.
        out->push_back(static_cast<uint8_t>(0x80 + node.longForm));
        const std::vector<uint8_t> length = bigEndian(body.size(), node.longForm);
        out->insert(out->end(), length.begin(), length.end());
    } else {
        const std::vector<uint8_t> length = encodeLength(body.size());
        out->insert(out->end(), length.begin(), length.end());
    }
    out->insert(out->end(), body.begin(), body.end());
}

// Where one node sits: its parent's run and its index there.
struct Place {
    // The run is kept because inserting and erasing need it. Once a run has changed, the places
    // that point into it or below it may be stale.
    std::vector<Node>* run;
    size_t index;
    Node& node() const { return (*run)[index]; }
};

// Lists a parent before its children. The pointers lead into the tree's own vectors, so no run may
// change while the list is being built.
void collect(std::vector<Node>* run, std::vector<Place>* places) {
    for (size_t i = 0; i < run->size(); ++i) {
        places->push_back(Place{run, i});
        if ((*run)[i].nested) collect(&(*run)[i].children, places);
    }
}

// Raw content from then on: the node's children become octets.
void flatten(Node* node) {
    if (!node->nested) return;
    // Must come before the clearing, since contentOf reads lead and children. Length overrides of
    // the children become ordinary octets here, while the node's own override stays.
    node->content = contentOf(*node);
    node->lead.clear();
    node->children.clear();
    node->nested = false;
}

// A length encoding for a node whose content holds n octets: the true
// length in another form, or a false one in any form, including the first
// octets that the library does not accept (0x80, 0x85 to 0xFF).
std::vector<uint8_t> otherLength(Rng& rng, size_t n) {
    switch (below(rng, 7)) {
        case 0: {  // the true length in a long form of 1 to 4 octets
            const size_t minimal = n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x1000000 ? 3 : 4;
            // Adds from nothing up to what is left of four octets: for n = 300 minimal is 2, so 2,
            // 3 or 4 octets are used, such as 83 00 01 2C.
            const size_t octets = minimal + below(rng, 5 - minimal);
            std::vector<uint8_t> out{static_cast<uint8_t>(0x80 + octets)};
            const std::vector<uint8_t> value = bigEndian(n, octets);
            out.insert(out.end(), value.begin(), value.end());
            return out;
        }
        case 1:  // a short form, true or not
            return {static_cast<uint8_t>(below(rng, 0x80))};
        case 2: {  // one more or less than the truth, or a little more
            const int64_t delta = static_cast<int64_t>(below(rng, 9)) - 4;
            // delta runs from -4 to 4 with 0 turned into 1, so the value differs from n unless the
            // clamp at 0 undoes it, as for n = 0 with a negative delta.
            const int64_t value = std::max<int64_t>(0, static_cast<int64_t>(n) + (delta == 0 ? 1 : delta));
            std::vector<uint8_t> out = encodeLength(static_cast<size_t>(value));
            return out;
        }
        case 3:  // the indefinite form
            return {0x80};
        case 4: {  // a first octet of 0x85 to 0xFF and a few octets after it
            // 0x7B values from 0x85 end at 0xFF. The 0 to 8 random octets that follow are drawn
            // without regard to the count in the first octet.
            std::vector<uint8_t> out{static_cast<uint8_t>(0x85 + below(rng, 0x7B))};
            const size_t extra = below(rng, 9);
            for (size_t i = 0; i < extra; ++i) out.push_back(static_cast<uint8_t>(rng()));
            return out;
        }
        case 5: {  // four-octet lengths at the edges of the signed range
            static const uint32_t EDGES[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x00010000u,
                                             0x7FFFFFF0u};
            std::vector<uint8_t> out{0x84};
            const std::vector<uint8_t> value = bigEndian(EDGES[below(rng, 6)], 4);
            out.insert(out.end(), value.begin(), value.end());
            return out;
        }
        default: {  // a long form with fewer octets after it than it names
            // A reader then takes the start of the content for the missing octets: 82 before
            // content 30 03 reads as the length 0x3003.
            std::vector<uint8_t> out{static_cast<uint8_t>(0x81 + below(rng, 4))};
            return out;
        }
    }
}

// Tags the decoders test, and their neighbours.
const uint8_t TAGS[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0C, 0x12, 0x13, 0x14, 0x16, 0x17,
                        0x18, 0x1A, 0x1C, 0x1E, 0x30, 0x31, 0x80, 0x81, 0x82, 0x83, 0x84, 0x86, 0x87,
                        0x88, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6, 0xFF};

// Takes a listed tag, flips one bit (0x30 may become 0x31 or 0x10) or draws any octet. The first
// and last way can return the same tag again.
uint8_t otherTag(Rng& rng, uint8_t tag) {
    switch (below(rng, 3)) {
        case 0: return TAGS[below(rng, sizeof TAGS)];
        case 1: return static_cast<uint8_t>(tag ^ (1u << below(rng, 8)));
        default: return static_cast<uint8_t>(rng());
    }
}

// A small element made up: a primitive of a tested tag with short content.
Node freshElement(Rng& rng) {
    Node node;
    node.tag = TAGS[below(rng, sizeof TAGS)];
    // One element in four is empty, the others hold 1 to 8 octets. The content is raw even under a
    // constructed tag such as 0x30.
    const size_t n = below(rng, 4) == 0 ? 0 : 1 + below(rng, 8);
    for (size_t i = 0; i < n; ++i) node.content.push_back(static_cast<uint8_t>(rng()));
    return node;
}

// A leaf under node (itself when it has no children).
Node* someLeaf(Rng& rng, Node* node) {
    while (node->nested && !node->children.empty()) node = &node->children[below(rng, node->children.size())];
    return node;
}

void mutateContentBytes(Rng& rng, Node* node, ByteMutator bytes) {
    Node* leaf = someLeaf(rng, node);
    // The leaf may be a constructed element without children; as raw content it can take octets.
    flatten(leaf);
    std::vector<uint8_t>& c = leaf->content;
    const size_t size = c.size();
    // Sixteen spare octets let the byte mutator grow the content; the last resize cuts it to the
    // size returned.
    c.resize(size + 16);
    // An empty leaf gets one random octet, and the byte mutator is not called.
    if (size == 0) {
        c[0] = static_cast<uint8_t>(rng());
        c.resize(1);
        return;
    }
    c.resize(bytes(c.data(), size, c.size()));
}

}  // namespace

// Below 0x80 the length is its own single octet, otherwise a count octet comes first: 127 gives
// 7F, 128 gives 81 80 and 300 gives 82 01 2C.
std::vector<uint8_t> encodeLength(size_t n) {
    if (n < 0x80) return {static_cast<uint8_t>(n)};
    size_t octets = 0;
    for (size_t v = n; v != 0; v >>= 8) ++octets;
    std::vector<uint8_t> out{static_cast<uint8_t>(0x80 + octets)};
    const std::vector<uint8_t> value = bigEndian(n, octets);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Unlike parseRun, this keeps the elements read before a failure and puts everything from the
// failing one on into tail. encodeTree therefore gives back the same octets for an unchanged tree.
bool parseTree(const uint8_t* data, size_t size, Tree* tree) {
    tree->elements.clear();
    tree->tail.clear();
    size_t pos = 0;
    while (pos < size) {
        Node node;
        size_t next = pos;
        if (!parseElement(data, size, &next, &node, 0)) break;
        tree->elements.push_back(std::move(node));
        pos = next;
    }
    tree->tail.assign(data + pos, data + size);
    return !tree->elements.empty();
}

std::vector<uint8_t> encodeTree(const Tree& tree) {
    std::vector<uint8_t> out;
    for (const Node& node : tree.elements) encodeNode(node, &out);
    out.insert(out.end(), tree.tail.begin(), tree.tail.end());
    return out;
}

// Seed 0 counts as 1. One change is made per call, because inserting or erasing can leave places
// and the node reference stale; nothing may use them after such a case.
bool mutateTree(Tree* tree, unsigned seed, ByteMutator bytes) {
    Rng rng(seed ? seed : 1);
    std::vector<Place> places;
    collect(&tree->elements, &places);
    if (places.empty()) return false;
    const Place place = places[below(rng, places.size())];
    Node& node = place.node();
    switch (below(rng, 9)) {
        case 0:  // the length octets
            // An existing override is dropped one time in three, which brings back the computed
            // length. parseTree sets none, so this needs a tree that was mutated before.
            if (!node.lengthOctets.empty() && below(rng, 3) == 0) {
                node.lengthOctets.clear();
            } else {
                node.lengthOctets = otherLength(rng, contentOf(node).size());
            }
            break;
        case 1:  // the tag
            node.tag = otherTag(rng, node.tag);
            break;
        case 2:  // the content cut
            if (node.nested && !node.children.empty() && below(rng, 2) == 0) {
                // The new count is below the old one, so at least the last child goes, and
                // possibly all of them.
                node.children.resize(below(rng, node.children.size()));
            } else {
                flatten(&node);
                // A raw cut may fall inside a child's encoding and leave it truncated under an
                // enclosing length that is right. Empty content stays empty.
                node.content.resize(below(rng, node.content.size()));
            }
            break;
        case 3:  // the content grown
            if (node.nested && below(rng, 2) == 0) {
                // Copied first, because the drawn element may be node itself or one that encloses
                // it.
                const Node copy = places[below(rng, places.size())].node();
                node.children.push_back(copy);
            } else {
                flatten(&node);
                // Adds 1 to 4 octets or 1 to 300; the larger range can carry short content past
                // 0x80 or 0x100, where the length needs another octet.
                const size_t extra = 1 + below(rng, below(rng, 2) ? 4 : 300);
                // A fill of 0 stands for a new random octet each time, also when 0 was the octet
                // drawn.
                const uint8_t fill = below(rng, 2) ? static_cast<uint8_t>(rng()) : 0;
                for (size_t i = 0; i < extra; ++i)
                    node.content.push_back(fill ? fill : static_cast<uint8_t>(rng()));
            }
            break;
        case 4:  // the content repeated, or the element itself
            if (below(rng, 2) == 0) {
                const Node copy = node;
                place.run->insert(place.run->begin() + static_cast<std::ptrdiff_t>(place.index), copy);
            } else if (node.nested) {
                // Copied first, as a vector cannot insert a range of itself. With 1 to 3 repeats,
                // two children become 4, 6 or 8.
                const std::vector<Node> children = node.children;
                const size_t times = 1 + below(rng, 3);
                for (size_t t = 0; t < times; ++t)
                    node.children.insert(node.children.end(), children.begin(), children.end());
            } else {
                const std::vector<uint8_t> content = node.content;
                node.content.insert(node.content.end(), content.begin(), content.end());
            }
            break;
        case 5: {  // an element inserted beside this one: one from the tree or a new one
            const Node copy = below(rng, 2) ? places[below(rng, places.size())].node() : freshElement(rng);
            // Before or after the chosen element; index + 1 is at most the end of the run, where
            // inserting is valid.
            const size_t at = place.index + below(rng, 2);
            place.run->insert(place.run->begin() + static_cast<std::ptrdiff_t>(at), copy);
            break;
        }
        case 6:  // the element removed
            // Its children go with it, and the computed lengths around it shrink when the tree is
            // encoded.
            place.run->erase(place.run->begin() + static_cast<std::ptrdiff_t>(place.index));
            break;
        case 7: {  // the element replaced by another one of the tree
            // Copied first, because the drawn element may lie under node and would be destroyed by
            // the assignment that reads it.
            const Node copy = places[below(rng, places.size())].node();
            node = copy;
            break;
        }
        default:  // octets of one leaf's content
            mutateContentBytes(rng, &node, bytes);
            break;
    }
    return true;
}

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(uint8_t c) {
    const char* at = std::strchr(ALPHABET, c);
    // strchr also finds the terminating NUL, so an octet of 0 has to be ruled out separately.
    return c != 0 && at ? static_cast<int>(at - ALPHABET) : -1;
}

// The offset of needle in text from 'from', or size.
size_t find(const uint8_t* text, size_t size, size_t from, const char* needle) {
    const size_t n = std::strlen(needle);
    for (size_t i = from; i + n <= size; ++i)
        if (std::memcmp(text + i, needle, n) == 0) return i;
    return size;
}

}  // namespace

// The header runs through the newline of the BEGIN line and the footer from the END marker to the
// end of the text, so that armour can put the surroundings back unchanged.
bool dearmour(const uint8_t* text, size_t size, std::vector<uint8_t>* header, std::vector<uint8_t>* der,
              std::vector<uint8_t>* footer) {
    const size_t begin = find(text, size, 0, "-----BEGIN");
    if (begin == size) return false;
    size_t body = find(text, size, begin, "\n");
    if (body == size) return false;
    ++body;
    const size_t end = find(text, size, body, "-----END");
    if (end == size) return false;
    header->assign(text, text + body);
    footer->assign(text + end, text + size);
    der->clear();
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = body; i < end; ++i) {
        const uint8_t c = text[i];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') break;
        const int v = base64Value(c);
        if (v < 0) return false;
        // Each character adds six bits, and four of them make the 24 bits of three octets.
        bits = bits << 6 | static_cast<uint32_t>(v);
        if (++count == 4) {
            der->push_back(static_cast<uint8_t>(bits >> 16));
            der->push_back(static_cast<uint8_t>(bits >> 8));
            der->push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Left-over characters give the whole octets they hold: TQ== leaves 12 bits and one octet, 4D;
    // TWE= leaves 18 bits and two, 4D 61. A single left-over character is dropped.
    if (count == 2) der->push_back(static_cast<uint8_t>(bits >> 4));
    if (count == 3) {
        der->push_back(static_cast<uint8_t>(bits >> 10));
        der->push_back(static_cast<uint8_t>(bits >> 2));
    }
    return true;
}

// Lines are broken anew at 64 characters, or 48 octets, so the old layout of the body is not kept.
// For 50 octets the second line holds three characters and one =.
std::vector<uint8_t> armour(const std::vector<uint8_t>& header, const std::vector<uint8_t>& der,
                            const std::vector<uint8_t>& footer) {
    std::vector<uint8_t> out = header;
    size_t column = 0;
    for (size_t i = 0; i < der.size(); i += 3) {
        const uint32_t v = uint32_t{der[i]} << 16 | (i + 1 < der.size() ? uint32_t{der[i + 1]} << 8 : 0) |
                           (i + 2 < der.size() ? uint32_t{der[i + 2]} : 0);
        const char quad[4] = {ALPHABET[v >> 18 & 63], ALPHABET[v >> 12 & 63],
                              i + 1 < der.size() ? ALPHABET[v >> 6 & 63] : '=',
                              i + 2 < der.size() ? ALPHABET[v & 63] : '='};
        out.insert(out.end(), quad, quad + 4);
        column += 4;
        if (column == 64) {
            out.push_back('\n');
            column = 0;
        }
    }
    // Puts the footer on a line of its own; after a full line the newline is already there.
    if (column != 0) out.push_back('\n');
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

// Takes the input through dearmour, parseTree, mutateTree and encodeTree, and turns to the byte
// mutator when a step cannot go on. The part after the prefix is not overwritten until the result
// is known to fit.
size_t mutate(uint8_t* data, size_t size, size_t maxSize, unsigned seed, size_t prefix, DerForm form,
              ByteMutator bytes) {
    Rng rng(seed ? seed : 1);
    if (size <= prefix || below(rng, 4) == 0) return bytes(data, size, maxSize);
    if (prefix > 0 && below(rng, 8) == 0) {
        // The target's own parameters, kept at their size.
        std::vector<uint8_t> head(data, data + prefix);
        const size_t n = bytes(head.data(), prefix, prefix);
        // If fewer than prefix octets come back, the others keep their old values, so the DER part
        // does not shift.
        std::memcpy(data, head.data(), n);
    }
    std::vector<uint8_t> header, der, footer;
    if (form == DerForm::Pem) {
        if (!dearmour(data + prefix, size - prefix, &header, &der, &footer)) return bytes(data, size, maxSize);
    } else {
        der.assign(data + prefix, data + size);
    }
    Tree tree;
    // The tree gets a seed drawn from rng, so its choices do not simply repeat those made above.
    if (!parseTree(der.data(), der.size(), &tree) || !mutateTree(&tree, static_cast<unsigned>(rng()), bytes))
        return bytes(data, size, maxSize);
    std::vector<uint8_t> out = encodeTree(tree);
    if (form == DerForm::Pem) out = armour(header, out, footer);
    // The first test keeps maxSize - prefix from wrapping below zero.
    if (maxSize < prefix || out.size() > maxSize - prefix) return bytes(data, size, maxSize);
    std::memcpy(data + prefix, out.data(), out.size());
    return prefix + out.size();
}

}  // namespace derfuzz

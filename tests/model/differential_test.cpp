// GetCertInfo against the reference model: every certificate of the CA
// bundle, and many deterministic mutations of them, for every item number,
// both UTF-8 settings, the serial forms and several capacities. Where the
// model stayed inside its input, the result code, the integer, the reported
// length and the whole output buffer must agree, and nothing may be written
// past the capacity.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "data_files.h"
#include "certpick.h"
#include "der_builder.h"
#include "exact_block.h"
#include "model.h"
#include "result_codes.h"

namespace {

using fixture::Bytes;

// ---- A DER tree for the structural mutations --------------------------------
// Parsed with proper DER; serialised with minimal lengths unless a node
// carries length octets of its own, so that an edit keeps every enclosing
// length right.

struct Node {
    uint8_t tag = 0;
    // The parse leaves this empty even when the input used a longer form, so 81 05 is written back
    // as 05. A value set here is written as it stands, whether or not it matches the content.
    Bytes lengthOctets;  // empty: minimal
    // Content octets of a node that is not constructed; serialise ignores them once constructed is
    // true.
    Bytes leaf;
    std::vector<Node> kids;
    // Says whether kids or leaf holds the content, which is not the same as bit 0x20 of the tag:
    // an empty SEQUENCE parses as a leaf, and an OCTET STRING deep in the tree can be constructed.
    bool constructed = false;
};

// Reads the tag and length at `at` and gives the position and size of the content, which must fit
// before `end`. For 30 82 01 0A at position 0, count is 2, the content starts at 4 and its length
// is 0x010A = 266, so `end` must be at least 270. On false the two outputs may be unset or half
// checked and must not be used.
bool readHeader(const Bytes& b, size_t at, size_t end, size_t* content, size_t* length) {
    if (at + 2 > end) return false;
    const uint8_t first = b[at + 1];
    size_t count = first < 0x80 ? 0 : first & 0x7F;
    // The first octet 0x80 is the indefinite form, which DER excludes. The test against end comes
    // before the loop below, so no length octet is read past the enclosing element.
    if (first == 0x80 || count > 4 || at + 2 + count > end) return false;
    size_t value = count == 0 ? first : 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | b[at + 2 + i];
    *content = at + 2 + count;
    *length = value;
    return *content + value <= end;
}

// Reads the elements between `at` and `end` as siblings and calls itself for the content of those
// it opens. It returns false at the first header that does not fit, with the siblings read so far
// left in `out`; an empty range gives true and no nodes.
bool parseNodes(const Bytes& b, size_t at, size_t end, std::vector<Node>* out, int depth) {
    while (at < end) {
        size_t content, length;
        if (!readHeader(b, at, end, &content, &length)) return false;
        Node node;
        node.tag = b[at];
        std::vector<Node> kids;
        // Depth 0 is the certificate, 1 its three parts, 2 the TBS fields, 3 the extension list, 4
        // an extension and 5 its OCTET STRING. The depth test therefore opens extension values but
        // leaves an OCTET STRING nearer the top as plain octets.
        const bool wrap = (node.tag & 0x20) || (node.tag == 0x04 && depth > 3);
        // The content is parsed into a separate vector so that a failure halfway drops the partial
        // result. The element then becomes a leaf with its exact octets, and the parse of its
        // siblings goes on.
        if (wrap && length > 0 && parseNodes(b, content, content + length, &kids, depth + 1)) {
            node.constructed = true;
            node.kids = std::move(kids);
        } else {
            node.leaf.assign(b.begin() + static_cast<long>(content),
                             b.begin() + static_cast<long>(content + length));
        }
        out->push_back(std::move(node));
        // A header takes at least two octets, so the position moves on even for an empty element
        // and the loop ends.
        at = content + length;
    }
    return true;
}

// Builds the encoding from the inside out: the kids are written first and their total size gives
// this node's length. That is how an edit deep in the tree corrects the lengths above it without
// any bookkeeping in the edit itself.
Bytes serialise(const Node& n) {
    Bytes content;
    if (n.constructed) {
        for (const Node& k : n.kids) {
            const Bytes part = serialise(k);
            content.insert(content.end(), part.begin(), part.end());
        }
    } else {
        content = n.leaf;
    }
    Bytes out{n.tag};
    const Bytes len = n.lengthOctets.empty() ? fixture::derLength(content.size()) : n.lengthOctets;
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The content octets of n as serialise writes them.
Bytes contentOf(const Node& n) {
    // An edit that sets lengthOctets by hand needs this size, because it counts the length octets
    // the kids carry themselves.
    if (!n.constructed) return n.leaf;
    Bytes content;
    for (const Node& k : n.kids) {
        const Bytes part = serialise(k);
        content.insert(content.end(), part.begin(), part.end());
    }
    return content;
}

// Parses encoded octets into a tree and returns its first element, which may well have kids; later
// elements are dropped. The depth starts at 0 here, so an OCTET STRING that would be opened inside
// a whole certificate can stay a leaf. Input without a readable element gives a Node with tag 0
// and no content.
Node leafNode(const Bytes& element) {
    std::vector<Node> nodes;
    parseNodes(element, 0, element.size(), &nodes, 0);
    return nodes.empty() ? Node{} : nodes[0];
}

// ---- Calling both -------------------------------------------------------------

constexpr int32_t INTEGER_SENTINEL = 0x13572468;
constexpr uint8_t GUARD_OCTET = 0xA5;
// Octets added behind the capacity and checked after the call: with capacity 100 the buffer has
// 116 octets, and 100 to 115 must still hold the guard value.
constexpr int32_t GUARD_OCTETS = 16;

// One kind of difference: the details of its first occurrence and how often it came up.
struct Mismatch {
    std::string what;
    int count = 0;
};

// Collects the results of one test. checkAllItems and checkMutation decode a certificate once with
// the model and choose the selectors, checkCapacities chooses the capacities, and check makes the
// call and compares. Differences are gathered by kind and not raised at once, so one cause that
// shows in thousands of calls stays readable; the test has to pass the object to expectNoMismatch
// at its end.
struct Checker {
    std::map<std::string, Mismatch> mismatches;  // by kind
    long calls = 0;
    // Can be lower than calls: a call that ends in the extension stage's malformed code, where the
    // model met handlers and no error, is made but not compared.
    long compared = 0;
    // Selector and capacity pairs the model cannot answer; the library is not called for them.
    long skipped = 0;
    long certificatesOutside = 0;  // unmutated certificates the model could not follow
    long mutations = 0;
    std::map<std::string, long> outsideWhy;  // mutations the model could not follow, by reason
    std::map<int32_t, long> codes;           // compared mutations by result code

    void report(const std::string& kind, const std::string& detail) {
        Mismatch& m = mismatches[kind];
        // The first occurrence keeps its details and later ones only raise the count.
        if (m.count++ == 0) m.what = detail;
    }

    // One selector and capacity on one certificate.
    void check(const std::string& label, const fixture::ExactBlock& cert, const model::Decoded& d,
               uint32_t selector, int32_t capacity) {
        // The low ten bits carry the item number, 0x400 the UTF-8 setting and the bits from 24 up
        // the serial form. Selector 0x02000401 is item 1 with UTF-8 and form 2.
        const int item = static_cast<int>(selector & 0x3FF);
        // The model gets the same sentinel as the library call below, so an integer that both
        // sides leave alone compares equal.
        const model::Answer want = model::answer(d, selector, capacity, INTEGER_SENTINEL);
        if (!want.comparable || d.excludedItems.count(item) || model::itemUnmodelled(d, item)) {
            ++skipped;
            return;
        }
        // The caller's part is filled with the guard value too, so the octets before the call are
        // the same on each run and the comparison of the whole buffer is repeatable.
        Bytes buffer(static_cast<size_t>(capacity + GUARD_OCTETS), GUARD_OCTET);
        // The length goes in as the capacity and comes back as the reported length.
        int32_t integer = INTEGER_SENTINEL, length = capacity;
        const int32_t code = GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &integer,
                                         &length, buffer.data());
        ++calls;
        // A handler refused a value.
        if (d.extensionHandlersMet && d.code == 0 &&
            code == fixture::codeInStage(CERTPICK_STAGE_EXTENSIONS, CERTPICK_ERR_MALFORMED))
            return;
        ++compared;
        const std::string where =
            label + " selector 0x" + hex32(selector) + " capacity " + std::to_string(capacity);
        // The kind leaves out certificate and capacity so that like differences fall together;
        // those details go into `where`. Calls on a certificate the model rejects are kept apart
        // by the "(code)" mark.
        const std::string kind = "item " + std::to_string(item) + (d.code ? " (code)" : "");
        // This has to run before the resize below, which cuts the guard octets off.
        for (int i = 0; i < GUARD_OCTETS; ++i) {
            if (buffer[static_cast<size_t>(capacity + i)] != GUARD_OCTET) {
                report(kind + " wrote past the capacity", where);
                break;
            }
        }
        buffer.resize(static_cast<size_t>(capacity));
        if (code != want.code) {
            report(kind + " code",
                   where + ": library " + std::to_string(code) + ", model " + std::to_string(want.code));
            // With different result codes the other outputs would differ as a consequence, so the
            // code is the one thing reported.
            return;
        }
        if (integer != want.integer) {
            report(kind + " integer", where + ": library " + std::to_string(integer) + ", model " +
                                          std::to_string(want.integer));
        }
        if (length != want.length) {
            report(kind + " length",
                   where + ": library " + std::to_string(length) + ", model " + std::to_string(want.length));
        }
        // The whole buffer is compared but the report shows at most 48 octets of it, so the two
        // texts can look alike when the difference lies further on.
        if (buffer != want.buffer) {
            report(kind + " buffer", where + ": library " + fixture::toHex(prefix(buffer)) + ", model " +
                                         fixture::toHex(prefix(want.buffer)));
        }
    }

    // Without a buffer only the integer items and absent table items are
    // defined: the integer items report their integer and length 0, an
    // absent item the integer 0 and the caller's length.
    void checkWithoutBuffer(const std::string& label, const fixture::ExactBlock& cert,
                            const model::Decoded& d, uint32_t selector) {
        const int item = static_cast<int>(selector & 0x3FF);
        const bool integerItem = item == 0 || item == 44 || item == 73 || item == 80 || item == 86;
        // The model is asked with a roomy buffer, and its integer and length then tell what to
        // expect from the call without one.
        const model::Answer held = model::answer(d, selector, 4096, INTEGER_SENTINEL);
        // Items for which a length of 0 does not mean that a table entry is absent, so they are
        // kept out of the `absent` test below.
        const bool computed = item < 4 || item == 21 || item == 22 || (item >= 39 && item <= 42) ||
                              item == 75 || item == 76 || item == 116;
        const bool absent = !computed && !integerItem && held.code == 0 && held.length == 0;
        if (d.code != 0 || (!integerItem && !absent) || model::itemUnmodelled(d, item)) return;
        // Differs from 0 and from the capacities used elsewhere, so a length that was left alone
        // can be told from one that was set.
        constexpr int32_t CALLER_LENGTH = 777;
        int32_t integer = INTEGER_SENTINEL, length = CALLER_LENGTH;
        const int32_t code =
            GetCertInfo(static_cast<int32_t>(cert.size()), cert.data(), selector, &integer, &length, nullptr);
        ++calls;
        ++compared;
        const std::string where = label + " selector 0x" + hex32(selector) + " without a buffer";
        // An integer item such as 44 must bring the length from 777 to 0; for an absent item 777
        // must still be there afterwards.
        const int32_t wantLength = integerItem ? 0 : CALLER_LENGTH;
        if (code != 0 || integer != held.integer || length != wantLength) {
            report("item " + std::to_string(item) + " without a buffer",
                   where + ": library " + std::to_string(code) + "/" + std::to_string(integer) + "/" +
                       std::to_string(length) + ", model 0/" + std::to_string(held.integer) + "/" +
                       std::to_string(wantLength));
        }
    }

    static std::string hex32(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", v);
        return text;
    }
    static Bytes prefix(const Bytes& b) {
        return Bytes(b.begin(), b.begin() + static_cast<long>(std::min<size_t>(b.size(), 48)));
    }

    // The capacities for one selector: 1, the result's own length, one more,
    // 100 and 4096. A sampled check takes the result's own length and one
    // of the others, chosen by `seed`.
    void checkCapacities(const std::string& label, const fixture::ExactBlock& cert, const model::Decoded& d,
                         uint32_t selector, bool all, int sample = -1) {
        // The capacity 4096 gives the result's own length, from which the tight capacities are
        // derived. A length of 20 with no sampling gives 1, 100, 4096, 21 and 20; a length of 0
        // without `all` gives just 100.
        const model::Answer natural = model::answer(d, selector, 4096, INTEGER_SENTINEL);
        std::vector<int32_t> capacities = {100};
        if (all || natural.length > 0) {
            capacities = {1, 100, 4096};
            if (natural.length > 0) capacities.push_back(natural.length + 1);
            // Pushed last because the sampling below takes the last entry as the exact one. A
            // length of 1 is not pushed, since 1 is in the list already; the last entry is then 2.
            if (natural.length > 1) capacities.push_back(natural.length);
        }
        if (sample >= 0 && capacities.size() > 2) {
            const int32_t exact = capacities.back();
            // The remainder runs over all entries but the last, so the two capacities differ in
            // position. For 1, 100, 4096, 21, 20 and sample 7, 7 % 4 = 3 picks 21, and the calls
            // use 21 and 20.
            capacities = {capacities[static_cast<size_t>(sample) % (capacities.size() - 1)], exact};
        }
        for (int32_t c : capacities) check(label, cert, d, selector, c);
    }

    // Every item 0..600 with both UTF-8 settings and the serial forms.
    void checkAllItems(const std::string& label, const Bytes& bytes) {
        const fixture::ExactBlock cert(bytes);
        const model::Decoded d = model::decodeCertificate(bytes);
        // An unmutated certificate must be one the model can follow, so leaving the input is a
        // failure here, while checkMutation merely counts it.
        if (d.limits.any()) {
            ++certificatesOutside;
            ADD_FAILURE() << label << ": the model left its input (" << d.limits.why << ")";
            return;
        }
        for (uint32_t item = 0; item <= 600; ++item) {
            for (uint32_t utf8 : {0u, 0x400u}) {
                if (item == 1) {
                    // The form is shifted to bit 24, so 0x7F gives 0x7F000000. It stands for a
                    // form number outside the small ones.
                    for (uint32_t form : {0u, 1u, 2u, 3u, 0x7Fu}) {
                        checkCapacities(label, cert, d, item | utf8 | form << 24, true);
                    }
                } else {
                    // The test against 512 comes first so that the items table is not indexed for
                    // the numbers 512 to 600. Items that hold a value get the full set of
                    // capacities even if the model reports length 0.
                    checkCapacities(label, cert, d, item | utf8, item < 512 && !d.items[item].value.empty());
                    checkWithoutBuffer(label, cert, d, item | utf8);
                }
            }
        }
    }

    // A mutated certificate: every computed and name item, everything the
    // model holds, and a rotating sample of the others.
    void checkMutation(const std::string& label, const Bytes& bytes, uint32_t seed) {
        const model::Decoded d = model::decodeCertificate(bytes);
        ++mutations;
        // A mutation may send the model outside its input, and then there is no answer to compare
        // with. It is counted by reason and printed at the end.
        if (d.limits.any()) {
            ++outsideWhy[d.limits.why];
            return;
        }
        ++codes[d.code];
        const fixture::ExactBlock cert(bytes);
        // When the decode fails, two calls stand for all items. With seed 8 the second one is item
        // 1 with form 8 % 3 = 2, selector 0x02000001, and capacity 1 + 8 % 40 = 9.
        if (d.code != 0) {
            check(label, cert, d, 27, 100);
            check(label, cert, d, 1 | seed % 3 << 24, 1 + seed % 40);
            return;
        }
        static const std::vector<uint32_t> always = {0,  1,  2,  3,  21, 22, 39,  40, 41, 42,
                                                     44, 73, 75, 76, 80, 86, 116, 4,  14, 32};
        // Odd seeds ask for UTF-8. Together with the form below, seeds 0 to 5 go through all six
        // pairs: forms 0, 0, 1, 1, 2, 2 with UTF-8 alternately off and on.
        const uint32_t utf8 = (seed & 1) ? 0x400u : 0u;
        for (uint32_t item : always) {
            const uint32_t form = item == 1 ? (seed / 2 % 3) << 24 : 0;
            // Seed plus item serves as the sample number, so neighbouring items of one certificate
            // are tried at different capacities.
            checkCapacities(label, cert, d, item | utf8 | form, false, static_cast<int>(seed + item));
            checkWithoutBuffer(label, cert, d, item | utf8);
        }
        for (uint32_t item = 5; item < 512; ++item) {
            const bool held = !d.items[item].value.empty();
            // An item without a value gets its turn once in 61 consecutive seeds; with seed 0
            // these are 61, 122 and so on up to 488.
            if (held || (item + seed) % 61 == 0) {
                checkCapacities(label, cert, d, item | utf8, false, static_cast<int>(seed + item));
                // A value that is present is also read with the other UTF-8 setting, and twice the
                // item number moves the capacity sample.
                if (held)
                    checkCapacities(label, cert, d, item | (utf8 ^ 0x400u), false,
                                    static_cast<int>(seed + 2 * item));
            }
        }
        // One number above the table, from 512 to 600.
        check(label, cert, d, 512 + seed % 89, 100);
    }
};

// ---- Mutations ---------------------------------------------------------------

struct Located {
    // Offsets into the certificate, not pointers: the element starts at tag and ends before
    // content + length, and its first length octet is at tag + 1.
    size_t tag, content, length;
};

// Every element's position in the certificate, in document order.
void locate(const Bytes& b, size_t at, size_t end, int depth, std::vector<Located>* out) {
    // Opens elements by the same rule as parseNodes, but keeps what it found when the content
    // turns out not to parse. An OCTET STRING whose first octets merely look like an element
    // therefore adds positions the tree does not have.
    while (at < end) {
        size_t content, length;
        if (!readHeader(b, at, end, &content, &length)) return;
        // Recorded before its content is visited, which puts an enclosing element ahead of the
        // ones inside it.
        out->push_back({at, content, length});
        const uint8_t tag = b[at];
        if ((tag & 0x20) || (tag == 0x04 && depth > 3)) locate(b, content, content + length, depth + 1, out);
        at = content + length;
    }
}

using Edit = std::function<void(std::vector<Node>& tbs)>;

// Index of the first TBS element after the optional version.
size_t first(const std::vector<Node>& tbs) { return !tbs.empty() && tbs[0].tag == 0xA0 ? 1 : 0; }

// Counts from the serial whether or not a version is present: field 3, the validity, is tbs[4]
// with a version and tbs[3] without. The certificate must have the field, and the reference is no
// longer valid once elements are added to or removed from tbs.
Node& field(std::vector<Node>& tbs, size_t i) { return tbs[first(tbs) + i]; }  // 0 serial ... 5 SPKI

// The RDN comes back as a tree and not as one block of octets, so its lengths are worked out again
// when the name is serialised.
Node rdnNode(const std::string& oid, const Bytes& value) { return leafNode(fixture::rdn(oid, value)); }

// Finds the SEQUENCE inside [3], or null when there is no [3] or it has no parsed content. The
// pointer leads into tbs, so adding or removing TBS elements makes it invalid.
Node* extensionsOf(std::vector<Node>& tbs) {
    for (Node& n : tbs) {
        if (n.tag == 0xA3 && n.constructed && !n.kids.empty()) return &n.kids[0];
    }
    return nullptr;
}

// Appends an extension without looking for one of the same identifier, so the certificate can end
// up with two. The value may be malformed on purpose: it stays a leaf inside its OCTET STRING, and
// the lengths around it are still right.
void setExtension(std::vector<Node>& tbs, const std::string& oid, const Bytes& value, bool critical = false) {
    Node* list = extensionsOf(tbs);
    Node ext = leafNode(fixture::extension(oid, value, critical));
    // Without a list, a [3] holding just this extension is added as the last TBS element.
    if (!list) {
        Node a3 = leafNode(fixture::tlv(0xA3, {fixture::seq({fixture::extension(oid, value, critical)})}));
        tbs.push_back(a3);
        return;
    }
    list->kids.push_back(ext);
}

// Named edits of the TBS fields, each applied to a copy of the certificate's tree. The position in
// the list takes part in the choice of certificates and in the seed, so an edit inserted in the
// middle changes what the later ones are tried with. An edit whose condition does not hold leaves
// the tree as it was, and the certificate is still compared.
std::vector<std::pair<std::string, Edit>> structuralEdits() {
    using namespace fixture;
    std::vector<std::pair<std::string, Edit>> e;
    // The edits outlive this function, so the lambdas passed here capture by value; the captured
    // text pointers refer to string literals.
    auto add = [&](const std::string& name, Edit edit) { e.emplace_back(name, std::move(edit)); };

    add("version removed", [](std::vector<Node>& t) {
        if (t[0].tag == 0xA0) t.erase(t.begin());
    });
    // The INTEGER holds the version minus one, so 00 is version 1 written out, which DER leaves
    // out as the default.
    add("version 1", [](std::vector<Node>& t) {
        if (t[0].tag == 0xA0) t[0] = leafNode(tlv(0xA0, {integer({0x00})}));
    });
    add("version 7", [](std::vector<Node>& t) {
        if (t[0].tag == 0xA0) t[0] = leafNode(tlv(0xA0, {integer({0x07})}));
    });
    // The value is still 2, but with a leading zero octet that DER does not allow here.
    add("version of two octets", [](std::vector<Node>& t) {
        if (t[0].tag == 0xA0) t[0] = leafNode(tlv(0xA0, {integer({0x00, 0x02})}));
    });
    add("serial with a leading zero", [](std::vector<Node>& t) {
        auto& s = field(t, 0).leaf;
        s.insert(s.begin(), 0x00);
    });
    add("serial with two leading zeros", [](std::vector<Node>& t) {
        auto& s = field(t, 0).leaf;
        s.insert(s.begin(), {0x00, 0x00});
    });
    add("serial 00", [](std::vector<Node>& t) { field(t, 0).leaf = {0x00}; });
    // Written as 02 00, an INTEGER without content.
    add("serial empty", [](std::vector<Node>& t) { field(t, 0).leaf = {}; });
    add("serial 05 00 07", [](std::vector<Node>& t) { field(t, 0).leaf = {0x05, 0x00, 0x07}; });
    // The number is 2^64 + 5: kept in 64 bits, it would shrink to 5.
    add("serial of nine octets",
        [](std::vector<Node>& t) { field(t, 0).leaf = {1, 0, 0, 0, 0, 0, 0, 0, 5}; });
    // 130 octets need the long length form 81 82, and the first octet 0x9C has the sign bit set.
    add("serial of 130 octets", [](std::vector<Node>& t) { field(t, 0).leaf = repeat(0x9C, 130); });
    // A serial of 16 octets changes from 02 10 to 02 81 10. The number is the same, and the TBS
    // grows by one octet, which serialise carries into the lengths above.
    add("serial in the 0x81 form", [](std::vector<Node>& t) {
        field(t, 0).lengthOctets = {0x81, static_cast<uint8_t>(field(t, 0).leaf.size())};
    });
    for (const char* alg :
         {"1.2.840.113549.1.1.2", "1.2.840.113549.1.1.3", "1.2.840.113549.1.1.4", "1.2.840.113549.1.1.1",
          "1.2.840.10040.4.1", "1.2.840.10040.4.3", "1.2.840.10040.4.2", "1.2.156.10197.1.501",
          "1.2.840.10045.4.3.2", "1.2.840.113549.1.1.11", "1.2.840.113549.1.2.5"}) {
        // Replaces the algorithm inside the TBS by a SEQUENCE with an identifier and no
        // parameters. The second algorithm field, after the TBS, is out of an edit's reach and
        // keeps its value.
        add(std::string("signature algorithm ") + alg,
            [alg](std::vector<Node>& t) { field(t, 1) = leafNode(seq({oid(alg)})); });
    }
    add("signature algorithm OID tag changed", [](std::vector<Node>& t) {
        if (field(t, 1).constructed) field(t, 1).kids[0].tag = 0x04;
    });
    // UTCTime has two year digits, and certificates read 50 to 99 as 19xx and 00 to 49 as 20xx. So
    // 49 and 50 are the two sides of the turn, 2049 and 1950. The last three lack the seconds, the
    // Z, or nearly everything.
    for (const char* time : {"491231235959Z", "500101000000Z", "000101000000Z", "991231235959Z",
                             "4912312359Z", "49123123595", "4"}) {
        add(std::string("notBefore ") + time,
            [time](std::vector<Node>& t) { field(t, 3).kids[0] = leafNode(utcTime(time)); });
        add(std::string("notAfter ") + time,
            [time](std::vector<Node>& t) { field(t, 3).kids[1] = leafNode(utcTime(time)); });
    }
    // The end lies before the beginning, and the second time has fractions of a second.
    add("generalized times", [](std::vector<Node>& t) {
        field(t, 3).kids[0] = leafNode(generalizedTime("20491231235959Z"));
        field(t, 3).kids[1] = leafNode(generalizedTime("19500101000000.123Z"));
    });
    add("empty notAfter", [](std::vector<Node>& t) { field(t, 3).kids[1] = leafNode(tlv(0x17, Bytes{})); });
    // The literal is split because \023 would be read as one octal escape. The size 13 is given, 2
    // + 1 + 10 characters, since a string built from the pointer alone would stop at the zero
    // octet.
    add("time with a zero octet", [](std::vector<Node>& t) {
        field(t, 3).kids[0] = leafNode(tlv(0x17, text(std::string("49\0"
                                                                  "231235959Z",
                                                                  13))));
    });

    // Field 2 is the issuer and field 4 the subject; both get the same edits.
    for (size_t which : {2, 4}) {
        const std::string who = which == 2 ? "issuer " : "subject ";
        // Makes a multi-valued RDN. The attributes are copied over before the second SET is
        // erased, and they are not sorted as DER wants for a SET OF.
        add(who + "first two RDNs in one SET", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            if (n.kids.size() >= 2 && n.kids[0].constructed && n.kids[1].constructed) {
                for (Node& k : n.kids[1].kids) n.kids[0].kids.push_back(k);
                n.kids.erase(n.kids.begin() + 1);
            }
        });
        add(who + "last RDN repeated", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            if (!n.kids.empty()) n.kids.push_back(n.kids.back());
        });
        add(who + "SEQUENCE where a SET is expected", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            if (n.kids.size() > 1) n.kids[1].tag = 0x30;
        });
        add(who + "other octet where a SET is expected", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            if (n.kids.size() > 1) n.kids[1].tag = 0x32;
        });
        add(who + "empty", [which](std::vector<Node>& t) {
            field(t, which).kids.clear();
            field(t, which).constructed = true;
        });
        add(who + "units between other attributes", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            // An empty name parses as a leaf, and serialise would then ignore the RDNs added
            // below. The other edits that add to a name set the flag for the same reason.
            n.constructed = true;
            n.kids.insert(n.kids.begin(), rdnNode("2.5.4.11", printable("Unit A")));
            n.kids.push_back(rdnNode("2.5.4.3", utf8("Between")));
            n.kids.push_back(rdnNode("2.5.4.11", utf8("Unit B")));
            n.kids.push_back(rdnNode("2.5.4.9", printable("street, skipped")));
            n.kids.push_back(rdnNode("2.5.4.11", bmp(u"Unit C")));
        });
        add(who + "thirteen units", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            for (int i = 0; i < 13; ++i)
                n.kids.push_back(rdnNode("2.5.4.11", printable("U" + std::to_string(i))));
        });
        add(who + "first unit empty", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(rdnNode("2.5.4.11", printable("")));
            n.kids.push_back(rdnNode("2.5.4.11", printable("B")));
        });
        add(who + "every 2.5.4.x", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            for (int x = 0; x <= 50; ++x)
                n.kids.push_back(rdnNode("2.5.4." + std::to_string(x), printable("v" + std::to_string(x))));
        });
        add(who + "three-octet identifiers outside 2.5.4", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(rdnNode("2.5.6.3", printable("arc 6")));
            n.kids.push_back(rdnNode("1.2.3.10", printable("arc 1.2")));
            n.kids.push_back(rdnNode("2.5.29.6", printable("arc 29")));
        });
        // Beside the real e-mail identifier come one that differs in the last arc, one that stops
        // an arc early and one that differs in the middle.
        add(who + "e-mail and near e-mail", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(rdnNode("1.2.840.113549.1.9.1", ia5("a@example.org")));
            n.kids.push_back(rdnNode("1.2.840.113549.1.9.2", ia5("unstructured")));
            n.kids.push_back(rdnNode("1.2.840.113549.1.9", ia5("short")));
            n.kids.push_back(rdnNode("1.2.840.113549.2.9.1", ia5("other arc")));
        });
        add(who + "string types", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            // The surrogate pair d83d de00 is one character outside the BMP; the dc00 after it has
            // no partner.
            n.kids.push_back(rdnNode("2.5.4.3", bmp(u"B\u00e9\u4e2d\xd83d\xde00\xdc00")));
            // Three octets, so the last two-octet character is cut in half.
            n.kids.push_back(rdnNode("2.5.4.7", tlv(0x1E, Bytes{0x00, 0x41, 0x00})));
            n.kids.push_back(rdnNode("2.5.4.8", tlv(0x14, text("T61 caf\xc3\xa9"))));
            // In order: a three-octet sequence broken off by 0x41, a valid four-octet character,
            // an overlong form, an encoded surrogate, and a lead octet at the very end.
            n.kids.push_back(
                rdnNode("2.5.4.10", utf8("ok \xe4\xb8\x41 \xf0\x9f\x98\x80 \xc0\xaf \xed\xa0\x80 end\xe2")));
            n.kids.push_back(rdnNode("2.5.4.12", tlv(0x1E, Bytes{0x00})));
            n.kids.push_back(rdnNode("2.5.4.42", tlv(0x16, text(std::string("nul\0inside", 10)))));
        });
        add(who + "serialNumber, description, generationQualifier", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(rdnNode("2.5.4.5", printable("SN123")));
            n.kids.push_back(rdnNode("2.5.4.13", utf8("Described")));
            n.kids.push_back(rdnNode("2.5.4.44", printable("III")));
        });
        // Works from the inside out, since each length must count the longer header inside it. For
        // the common name ABC the value becomes 13 81 03 41 42 43, 6 octets; with the 5 octets of
        // the identifier the attribute holds 11, written 84 00 00 00 0B. That attribute takes 17
        // octets in all, so the SET gets 82 00 11.
        add(who + "long-form lengths", [which](std::vector<Node>& t) {
            for (Node& set : field(t, which).kids) {
                if (!set.constructed || set.kids.empty() || !set.kids[0].constructed ||
                    set.kids[0].kids.size() != 2)
                    continue;
                Node& atv = set.kids[0];
                Node& value = atv.kids[1];
                // The 0x81 form has one octet for the size, so a longer value is left as it is.
                if (value.leaf.size() > 255) continue;
                value.lengthOctets = {0x81, static_cast<uint8_t>(value.leaf.size())};
                const size_t atvContent = contentOf(atv).size();
                atv.lengthOctets = {0x84, 0, 0, static_cast<uint8_t>(atvContent >> 8),
                                    static_cast<uint8_t>(atvContent)};
                const size_t setContent = contentOf(set).size();
                set.lengthOctets = {0x82, static_cast<uint8_t>(setContent >> 8),
                                    static_cast<uint8_t>(setContent)};
            }
        });
        // 300 is 0x012C, so the value needs the length 82 01 2C, and the lengths around it must be
        // in a long form as well.
        add(who + "value of 300 octets", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(rdnNode("2.5.4.3", printable(std::string(300, 'L'))));
        });
        add(who + "values of 1023 and 1024 octets", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(rdnNode("2.5.4.7", printable(std::string(1023, 'M'))));
            n.kids.push_back(rdnNode("2.5.4.8", printable(std::string(1024, 'N'))));
        });
        // Goes from the first SET to its SEQUENCE and on to the identifier, whose tag becomes
        // OCTET STRING while its octets stay.
        add(who + "attribute type not an OID", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            if (!n.kids.empty() && n.kids[0].constructed && n.kids[0].kids[0].constructed)
                n.kids[0].kids[0].kids[0].tag = 0x04;
        });
        add(who + "SET holding no SEQUENCE", [which](std::vector<Node>& t) {
            field(t, which).kids.push_back(leafNode(hex("31 03 02 01 00")));
        });
        // The empty SEQUENCE stands between SETs, with one more RDN behind it, so it matters
        // whether reading the name stops there or goes on.
        add(who + "SEQUENCE after the RDNs", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(leafNode(hex("30 00")));
            n.kids.push_back(rdnNode("2.5.4.3", printable("after the end")));
        });
        add(who + "identifier in the 0x81 form", [which](std::vector<Node>& t) {
            Node& n = field(t, which);
            n.constructed = true;
            n.kids.push_back(leafNode(hex("31 0C 30 0A 06 81 03 55 04 03 13 03 41 42 43")));
        });
    }
    add("key with zero octets after the unused bits", [](std::vector<Node>& t) {
        // A BIT STRING is not opened by the parse, so its octets are in leaf: first the count of
        // unused bits, then the key. Inserting at position 1 puts the zeros between the two.
        auto& k = field(t, 5).kids[1].leaf;
        k.insert(k.begin() + 1, {0x00, 0x00});
    });
    add("key with unused bits 7", [](std::vector<Node>& t) { field(t, 5).kids[1].leaf[0] = 0x07; });
    add("key of 1100 octets", [](std::vector<Node>& t) {
        field(t, 5).kids[1].leaf = cat({Bytes{0x00}, repeat(0x44, 1100)});
    });
    add("key of 1024 octets", [](std::vector<Node>& t) {
        field(t, 5).kids[1].leaf = cat({Bytes{0x00}, repeat(0x44, 1024)});
    });
    add("key BIT STRING retagged", [](std::vector<Node>& t) { field(t, 5).kids[1].tag = 0x04; });
    add("key algorithm in the 0x81 form", [](std::vector<Node>& t) {
        Node& a = field(t, 5).kids[0];
        // The size less the tag and a single length octet is the content size, which holds for
        // content under 128 octets. An algorithm of 15 octets in all, 30 0D and 13 more, gets 81
        // 0D.
        a.lengthOctets = {0x81, static_cast<uint8_t>(serialise(a).size() - 2)};
    });
    // Puts all elements of `raw` behind the key and ahead of any extensions, the place of the
    // unique identifiers. The position is six fields past the optional version and is held to the
    // end of the TBS.
    auto insertAfterKey = [](std::vector<Node>& t, const Bytes& raw) {
        const size_t at = first(t) + 6;
        std::vector<Node> nodes;
        parseNodes(raw, 0, raw.size(), &nodes, 0);
        t.insert(t.begin() + static_cast<long>(std::min(at, t.size())), nodes.begin(), nodes.end());
    };
    add("subject unique id",
        [insertAfterKey](std::vector<Node>& t) { insertAfterKey(t, hex("82 05 00 AA BB CC DD")); });
    // The first content octet is the count of unused bits: 0 for [1], whose value is 11 22, and 7
    // for [2], whose value is 33.
    add("both unique ids",
        [insertAfterKey](std::vector<Node>& t) { insertAfterKey(t, hex("81 03 00 11 22 82 02 07 33")); });
    add("unique ids reversed and repeated", [insertAfterKey](std::vector<Node>& t) {
        insertAfterKey(t, hex("82 02 00 44 81 02 00 55 82 02 00 66"));
    });
    // There is a count of unused bits and no value octet after it.
    add("unique id of one octet",
        [insertAfterKey](std::vector<Node>& t) { insertAfterKey(t, hex("81 01 00")); });
    add("extensions removed", [](std::vector<Node>& t) {
        if (t.back().tag == 0xA3) t.pop_back();
    });
    // The list stays constructed, so it is written as 30 00 inside its [3].
    add("extension list empty", [](std::vector<Node>& t) {
        if (Node* l = extensionsOf(t)) l->kids.clear();
    });
    add("[3] holding no SEQUENCE", [](std::vector<Node>& t) {
        if (t.back().tag == 0xA3) t.back().kids[0].tag = 0x31;
    });
    add("junk after the extensions", [](std::vector<Node>& t) {
        if (Node* l = extensionsOf(t)) l->kids.push_back(leafNode(hex("02 01 00")));
    });
    // The first element is an OCTET STRING with the octets 55 1D 0E, where an OBJECT IDENTIFIER
    // belongs.
    add("extension without identifier tag", [](std::vector<Node>& t) {
        if (Node* l = extensionsOf(t)) l->kids.push_back(leafNode(hex("30 05 04 03 55 1D 0E")));
    });
    // `value` is hex text for the octets inside the extension's OCTET STRING.
    struct ExtCase {
        const char* name;
        const char* oid;
        const char* value;
        bool critical;
    };
    // Some values are broken inside on purpose: 04 30 0102 declares 48 octets and has two. The
    // OCTET STRING around the value has its right length, so the damage does not reach the
    // elements that follow.
    static const ExtCase extCases[] = {
        {"subject key id of 21 octets", "2.5.29.14", "04 15 000102030405060708090A0B0C0D0E0F1011121314",
         false},
        {"subject key id of 20 octets", "2.5.29.14", "04 14 A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3", true},
        {"subject key id of 1 octet", "2.5.29.14", "04 01 77", false},
        {"subject key id empty", "2.5.29.14", "04 00", false},
        {"subject key id past its value", "2.5.29.14", "04 30 0102", false},
        {"key usage 4", "2.5.29.15", "03 02 05 A0", true},
        {"key usage 5", "2.5.29.15", "03 03 07 00 80", false},
        {"key usage 3", "2.5.29.15", "03 01 00", false},
        {"key usage 6", "2.5.29.15", "03 04 00 01 02 03", false},
        {"basic constraints TRUE", "2.5.29.19", "30 03 01 01 FF", true},
        {"basic constraints TRUE not DER", "2.5.29.19", "30 03 01 01 01", false},
        {"basic constraints empty", "2.5.29.19", "30 00", false},
        {"basic constraints path only", "2.5.29.19", "30 03 02 01 05", false},
        {"basic constraints cut", "2.5.29.19", "30 03 01 01", false},
        {"authority key id full", "2.5.29.35",
         "30 1A 80 04 01020304 A1 0C A40A300831063004060355 82 04 00 8F 11 22", false},
        {"authority key id of 21", "2.5.29.35", "30 17 80 15 000102030405060708090A0B0C0D0E0F1011121314",
         false},
        {"authority key id not a SEQUENCE", "2.5.29.35", "04 02 80 00", false},
        {"authority key id other element first", "2.5.29.35", "30 06 83 01 00 80 01 09", false},
        {"netscape type", "2.16.840.1.113730.1.1", "03 02 07 80", false},
        {"netscape type short", "2.16.840.1.113730.1.1", "03 01", false},
        {"netscape arc 2", "2.16.840.1.113730.1.2", "03 02 07 80", false},
        {"unknown extension", "1.2.3.4.5", "05 00", true},
        {"critical FALSE", "2.5.29.15", "03 02 01 06", false},
        {"subject alternative e-mail", "2.5.29.17", "30 0F 81 0D 62 40 65 78 61 6D 70 6C 65 2E 6F 72 67",
         false},
        {"vendor number", "1.3.6.1.4.1.5315.100.2.2", "02 01 07", false},
        {"identifier of 21 octets", "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23", "05 00",
         false},
    };
    for (const ExtCase& c : extCases) {
        add(std::string("extension: ") + c.name, [c](std::vector<Node>& t) {
            Bytes value = hex(c.value);
            // FALSE is written out as 01 01 00, which DER leaves out because it is the default. It
            // is added just to an existing list, whereas setExtension would create one.
            if (std::string(c.name) == "critical FALSE") {
                if (Node* l = extensionsOf(t))
                    l->kids.push_back(leafNode(seq({oid(c.oid), hex("01 01 00"), octetString(value)})));
                return;
            }
            setExtension(t, c.oid, value, c.critical);
        });
    }
    return e;
}

// Raw mutations: octets changed without fixing any enclosing length.
void rawMutations(const Bytes& cert, const std::function<void(const std::string&, const Bytes&)>& visit) {
    // Positions are taken once from the unchanged certificate, and the mutations below start from
    // a fresh copy of it, so they do not add up.
    std::vector<Located> at;
    locate(cert, 0, cert.size(), 0, &at);
    for (size_t i = 0; i < at.size(); ++i) {
        const Located& l = at[i];
        const std::string where = "element " + std::to_string(i) + " at " + std::to_string(l.tag);
        const uint8_t len = cert[l.tag + 1];
        // Changes the first length octet. In the short form this moves the end of the element; in
        // the long form 0x82 the neighbours 0x81 and 0x83 change how many octets are read as the
        // length. The sums are int, so 0 - 2 gives -2 and is dropped below instead of wrapping to
        // 254.
        for (int v : {len - 2, len - 1, len + 1, len + 2, 0x00, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85}) {
            if (v < 0 || v > 255 || v == len) continue;
            Bytes m = cert;
            m[l.tag + 1] = static_cast<uint8_t>(v);
            visit(where + " length octet " + std::to_string(v), m);
        }
        for (int v : {0x30, 0x31, 0x02, 0x06, 0x13, 0x0C, 0x1E, 0x00, 0xA0, 0xA3, 0x81, 0x82, 0x03}) {
            if (v == cert[l.tag]) continue;
            Bytes m = cert;
            m[l.tag] = static_cast<uint8_t>(v);
            visit(where + " tag " + std::to_string(v), m);
        }
        // The enclosing lengths stay as they were, so inserting 30 00 pushes the last two octets
        // of each enclosing element out of it.
        for (const Bytes& ins : {Bytes{0x00}, Bytes{0x30, 0x00}, Bytes{0x31}, Bytes{0x05, 0x00}}) {
            Bytes m = cert;
            m.insert(m.begin() + static_cast<long>(l.tag), ins.begin(), ins.end());
            visit(where + " insert " + fixture::toHex(ins), m);
        }
        // With the tag gone, the old length octet is read as a tag and the first content octet as
        // its length.
        Bytes del = cert;
        del.erase(del.begin() + static_cast<long>(l.tag));
        visit(where + " tag deleted", del);
        Bytes whole = cert;
        // The enclosing elements still declare the old size and so reach into whatever follows, or
        // past the end.
        whole.erase(whole.begin() + static_cast<long>(l.tag),
                    whole.begin() + static_cast<long>(l.content + l.length));
        visit(where + " element deleted", whole);
        visit(where + " cut before", fixture::truncated(cert, l.tag));
        // For content at 4 with length 10 the cut is at 9, in the middle of an element that
        // declares more than is left.
        visit(where + " cut in content", fixture::truncated(cert, l.content + l.length / 2));
    }
}

// Loads the bundle before each test. A test fills a Checker of its own and hands it to
// expectNoMismatch, which turns the collected differences into failures.
class CertInfoAgainstModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The model converts text as the C locale does: the suite runs in
        // an environment whose locale is C.
        ASSERT_EQ(fixture::expectedNarrowCodeSet(), "ASCII");
        certs_ = fixture::caBundleCertificates();
        // A machine without the bundle skips these tests and does not fail them.
        if (certs_.empty()) GTEST_SKIP() << "no CA bundle at " << CERTPICK_CA_BUNDLE;
    }
    // Raises one failure for each kind of difference, with its count and first example. The test
    // that something was compared keeps a run in which all was skipped from passing.
    void expectNoMismatch(const Checker& c) {
        for (const auto& [kind, m] : c.mismatches) {
            ADD_FAILURE() << kind << " differs in " << m.count << " calls; first: " << m.what;
        }
        EXPECT_GT(c.compared, 0);
        std::printf("%ld calls compared, %ld skipped, %ld mutations\n", c.compared, c.skipped, c.mutations);
        for (const auto& [why, n] : c.outsideWhy) std::printf("  not compared, %s: %ld\n", why.c_str(), n);
        for (const auto& [code, n] : c.codes) std::printf("  compared with result %d: %ld\n", code, n);
    }
    std::vector<Bytes> certs_;
};

TEST_F(CertInfoAgainstModel, EveryItemOfEveryBundleCertificate) {
    Checker c;
    for (size_t i = 0; i < certs_.size(); ++i)
        c.checkAllItems("bundle certificate " + std::to_string(i), certs_[i]);
    expectNoMismatch(c);
    EXPECT_EQ(c.certificatesOutside, 0);
}

TEST_F(CertInfoAgainstModel, StructuralMutations) {
    Checker c;
    const auto edits = structuralEdits();
    for (size_t i = 0; i < certs_.size(); ++i) {
        std::vector<Node> top;
        // The edits need a single outer element with parsed content; other certificates are passed
        // over.
        if (!parseNodes(certs_[i], 0, certs_[i].size(), &top, 0) || top.size() != 1 || top[0].kids.empty())
            continue;
        for (size_t e = 0; e < edits.size(); ++e) {
            // From the ninth certificate on, a third of the edits is taken, and which third
            // changes with the certificate: number 8 takes edits 1, 4, 7 and number 9 takes 0, 3,
            // 6.
            if ((e + i) % 3 != 0 && i >= 8) continue;  // the first certificates take every edit
            // A copy, because an edit changes the tree in place and the next one must start from
            // the original.
            Node cert = top[0];
            edits[e].second(cert.kids[0].kids);
            const std::string label = "bundle certificate " + std::to_string(i) + ", " + edits[e].first;
            // The seed depends on the two indexes alone, so a reported difference comes back in
            // the next run: certificate 2 with edit 5 has seed 267.
            c.checkMutation(label, serialise(cert), static_cast<uint32_t>(i * 131 + e));
        }
    }
    expectNoMismatch(c);
}

TEST_F(CertInfoAgainstModel, RawMutations) {
    Checker c;
    uint32_t n = 0;
    for (size_t i = 0; i < certs_.size(); ++i) {
        rawMutations(certs_[i], [&](const std::string& what, const Bytes& m) {
            // The counter runs on across certificates and also counts the mutations that are
            // passed over. Certificate 0 takes those numbered 9, 18, 27, and certificate 1 those
            // with remainder 1. The number is the seed as well.
            if (++n % 9 != i % 9) return;  // a deterministic ninth of them
            c.checkMutation("bundle certificate " + std::to_string(i) + ", " + what, m, n);
        });
    }
    expectNoMismatch(c);
}

TEST_F(CertInfoAgainstModel, RandomOctetChanges) {
    // One to three octets of the first 600 replaced, from a fixed seed.
    Checker c;
    uint32_t state = 12345;
    auto next = [&] {
        // A linear congruential generator modulo 2^32 by unsigned wrap-around. Its lowest bits
        // repeat after a few steps, so the low eight are dropped; the results stay below 2^24 and
        // remain positive as an int.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (size_t i = 0; i < certs_.size(); ++i) {
        for (int k = 0; k < 60; ++k) {
            Bytes m = certs_[i];
            const uint32_t changes = 1 + next() % 3;
            for (uint32_t n = 0; n < changes; ++n) {
                // Leaves the first four octets alone, which in a certificate of 256 to 65535
                // octets are the outer tag and length, and reaches position 603 at most. In C++17
                // the right side of the assignment is evaluated first, so the new octet is drawn
                // before the position; another order would give different mutations. The octet
                // drawn can equal the old one.
                m[4 + next() % std::min<size_t>(m.size() - 4, 600)] = static_cast<uint8_t>(next());
            }
            c.checkMutation(
                "bundle certificate " + std::to_string(i) + ", random change " + std::to_string(k), m,
                next());
        }
    }
    expectNoMismatch(c);
}

}  // namespace

// The request exports against the request model: openssl-made requests
// (tests/data/request), built ones, and deterministic mutations of their DER
// before armouring and of their text. Every case that the model decodes
// within bounds must give the same result code, the same entry list and
// pool octets (RC_decodep10pemtxtA, several pool capacities) and the same
// record (RC_decodep10pemtxt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "certpick.h"
#include "der_builder.h"
#include "request_model.h"

namespace {

using refmodel::Bytes;
using namespace fixture;

// Runs request texts through a reference model and a library and reports where the two differ. A
// test collects named texts, or DER that armoured turns into text, and compareText sends each one
// to compareRecord and compareList. Those ask the model first, and its bounds decide through Tally
// whether the library is called at all. The same Tally is passed along for a whole test, and
// expectCompared closes the test by reading it. Buffers are prefilled with patterns, so stray or
// absent writes show as well as wrong values.
const char PLAIN_BEGIN[] = "-----BEGIN CERTIFICATE REQUEST-----";
const char PLAIN_END[] = "-----END CERTIFICATE REQUEST-----";
const char NEW_BEGIN[] = "-----BEGIN NEW CERTIFICATE REQUEST-----";

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies by size, so a NUL inside the text is kept and the model has to find the text's end
// itself.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The DER inside a PEM text: the Base64 lines between the armour lines.
Bytes pemDer(const std::string& text) {
    std::string b64;
    std::istringstream lines(text);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        // getline takes off the feed only; a CR left here would end up inside the Base64.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("-----BEGIN", 0) == 0) { inside = true; continue; }
        if (line.rfind("-----END", 0) == 0) break;
        if (inside) b64 += line;
    }
    // These bounds are dropped on return: the DER only seeds test cases, and each case is judged
    // later by bounds of its own.
    refmodel::Bounds bounds;
    const refmodel::Encoded der = refmodel::decodeBase64(
        refmodel::View{reinterpret_cast<const uint8_t*>(b64.data()), static_cast<int64_t>(b64.size()), &bounds},
        static_cast<int32_t>(b64.size()), static_cast<int32_t>(b64.size()));
    return der.out;
}

// What armoured puts around the Base64. A test changes single fields and keeps the other defaults;
// newline follows the begin line, each body line and the end line alike.
struct Armour {
    std::string begin = PLAIN_BEGIN;
    std::string end = PLAIN_END;
    std::string newline = "\n";
    size_t width = 64;
    std::string before;
    std::string after;
};

std::string armoured(const Bytes& der, const Armour& a = Armour{}) {
    const refmodel::Encoded b64 = refmodel::encodeBase64(der, INT32_MAX);
    std::string text = a.before + a.begin + a.newline;
    // 100 characters at width 64 make lines of 64 and 36; an empty DER gives no body line.
    for (size_t i = 0; i < b64.out.size(); i += a.width) {
        const size_t n = std::min(a.width, b64.out.size() - i);
        text.append(reinterpret_cast<const char*>(b64.out.data()) + i, n);
        text += a.newline;
    }
    return text + a.end + a.newline + a.after;
}

// How many differing cases a test describes (CERTPICK_MODEL_REPORTS raises it).
int failureReports() {
    // A setting that is not a number becomes 0: no case is described then, but the differences are
    // still counted and fail the test.
    const char* n = std::getenv("CERTPICK_MODEL_REPORTS");
    return n ? std::atoi(n) : 12;
}

// The counts of one test. Cases outside are kept apart from failures because the model has no
// answer to hold the library against.
struct Tally {
    int compared = 0;
    int outside = 0;
    int failures = 0;

    // Counts a case whose model stayed inside its input as compared, any
    // other as outside what can be compared; true for the first.
    bool comparable(const refmodel::Bounds& bounds) {
        if (bounds.outside) ++outside;
        else ++compared;
        return !bounds.outside;
    }
};

// A pattern that is neither 0 nor an item number the model writes, so compareText can tell an
// untouched slot from an entry or a terminator.
constexpr RequestEntry ENTRY_FILL{0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A};
constexpr size_t LIST_SLOTS = 32;  // more than a list ever needs: writes past 23 show

// One text through RC_decodep10pemtxtA with a pool of `capacity` octets.
void compareList(const std::string& label, const std::string& text, int32_t textLength,
                 int32_t capacity, Tally& tally) {
    const std::vector<RequestEntry> list(LIST_SLOTS, ENTRY_FILL);
    const Bytes pool(static_cast<size_t>(capacity), 0xA5);
    const refmodel::RequestOutcome model = refmodel::decodeRequestPem(bytesOf(text), textLength, list, pool);
    if (!tally.comparable(model.bounds)) return;
    // Starts from the same prefill as the model's run, so a slot or octet changed on one side only
    // shows as a difference.
    std::vector<RequestEntry> gotList = list;
    Bytes gotPool = pool;
    const int32_t cap = capacity;
    // The data pointer of an empty vector is unspecified, so a capacity of 0 is passed with an
    // explicit null.
    const int32_t code = RC_decodep10pemtxtA(text.c_str(), textLength, gotList.data(),
                                             gotPool.empty() ? nullptr : gotPool.data(), &cap);
    bool same = code == model.code && gotPool == model.pool && cap == capacity;
    for (size_t i = 0; same && i < LIST_SLOTS; ++i)
        same = std::memcmp(&gotList[i], &model.list[i], sizeof(RequestEntry)) == 0;
    // Each difference is counted, but only the first few are described, so one cause behind many
    // mutations does not flood the output.
    if (!same && ++tally.failures <= failureReports()) {
        std::ostringstream m;
        m << label << " (capacity " << capacity << "): library " << code << ", model " << model.code;
        for (size_t i = 0; i < LIST_SLOTS; ++i) {
            if (std::memcmp(&gotList[i], &model.list[i], sizeof(RequestEntry)) == 0) continue;
            m << "\n  entry " << i << ": library {" << gotList[i].item << "," << gotList[i].offset << ","
              << gotList[i].length << "} model {" << model.list[i].item << "," << model.list[i].offset
              << "," << model.list[i].length << "}";
        }
        if (gotPool != model.pool) m << "\n  pools differ";
        ADD_FAILURE() << m.str();
    }
}

// One text through RC_decodep10pemtxt.
void compareRecord(const std::string& label, const std::string& text, int32_t textLength, Tally& tally) {
    const refmodel::RecordOutcome model = refmodel::decodeRequestRecord(bytesOf(text), textLength);
    if (!tally.comparable(model.bounds)) return;
    RequestRecord record;
    // The model's record starts from zeros and this one does not, so the two agree only if the
    // library sets the whole record, also when it returns an error code.
    std::memset(&record, 0xC3, sizeof record);
    const int32_t code = RC_decodep10pemtxt(text.c_str(), textLength, &record);
    const bool same = code == model.code && std::memcmp(&record, model.record.data(), sizeof record) == 0;
    if (!same && ++tally.failures <= failureReports()) {
        size_t first = 0;
        const uint8_t* r = reinterpret_cast<const uint8_t*>(&record);
        while (first < sizeof record && r[first] == model.record[first]) ++first;
        // Without an offset in the message, the records match and only the codes differ.
        ADD_FAILURE() << label << ": library " << code << ", model " << model.code
                      << (first < sizeof record ? ", records differ from offset " + std::to_string(first) : "");
    }
}

// Both exports on one text; the list with a roomy pool, with the pool the
// record path would use, and with a few tight ones.
void compareText(const std::string& label, const std::string& text, Tally& tally, bool tight = false) {
    // Measured up to the first NUL, which lies inside the string when a mutation has put one
    // there.
    const int32_t length = static_cast<int32_t>(std::strlen(text.c_str()));
    compareRecord(label, text, length, tally);
    compareList(label, text, length, 2048, tally);
    // The rest adds up to ten comparisons for each text, so the mutation tests leave it out.
    if (!tight) return;
    compareRecord(label + " +7", text, length + 7, tally);
    // Pools around what the roomy run filled: the last value exactly, one
    // octet less, and small pools.
    const std::vector<RequestEntry> list(LIST_SLOTS, ENTRY_FILL);
    const refmodel::RequestOutcome roomy =
        refmodel::decodeRequestPem(bytesOf(text), length, list, Bytes(2048, 0xA5));
    int32_t used = 0;
    // Stops at the terminator or, after an error that wrote none, at the first untouched slot.
    // used becomes the end of the furthest value; the zero written after a converted UTF-8 text is
    // not part of it.
    for (size_t i = 0; i < LIST_SLOTS && roomy.list[i].item != 0 && roomy.list[i].item != ENTRY_FILL.item; ++i)
        used = std::max(used, roomy.list[i].offset + roomy.list[i].length);
    // If the last value was converted from UTF-8, used + 1 has room for its zero and used does
    // not. When used is 0, two of these are negative and are skipped.
    for (int32_t capacity : {used + 1, used, used - 1, used - 2, used / 2, 70, 64, 1, 0})
        if (capacity >= 0) compareList(label, text, length, capacity, tally);
}

// Looks in two directories, not below them. An absent directory is passed over without a message,
// so a test that depends on the files has to assert that there are some.
std::vector<std::pair<std::string, std::string>> requestFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    const std::filesystem::path root = std::filesystem::path(CERTPICK_SOURCE_DIR) / "tests/data/request";
    for (const auto& dir : {root, root / "model"}) {
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".pem") files.emplace_back(e.path().filename().string(), readText(e.path()));
    }
    // Directory order is unspecified; sorting keeps the cases, and so the differences that get
    // described, in the same order between runs.
    std::sort(files.begin(), files.end());
    return files;
}

// A small valid request around the given subject, key and attributes.
Bytes request(const Bytes& subject, const Bytes& attributes,
              const Bytes& key = bitString(seq({integer({0x00, 0xC1, 0x02}), integer({0x01, 0x00, 0x01})})),
              const Bytes& tail = cat({seq({oid("1.2.840.113549.1.1.11"), tlv(0x05, Bytes{})}),
                                        bitString(repeat(0x5A, 16))})) {
    const Bytes info = seq({integer({0x00}), subject,
                            seq({seq({oid("1.2.840.113549.1.1.1"), tlv(0x05, Bytes{})}), key}), attributes});
    return seq({info, tail});
}

Bytes extensionRequest(const std::string& type, const Bytes& extensions) {
    return tlv(0xA0, {seq({oid(type), set({extensions})})});
}

Bytes san(std::initializer_list<Bytes> names) {
    return seq({extension("2.5.29.17", seq(names))});
}

// Requests made to reach particular branches. In the model a 21-octet attribute identifier exceeds
// the limit of 20 and gives 6, a version of two octets gives 14, and a request without a signature
// part ends the frame checks right after the info.
std::vector<std::pair<std::string, Bytes>> builtRequests() {
    const Bytes cn = name({rdn("2.5.4.3", printable("built"))});
    const Bytes names = san({tlv(0x82, text("a.example")), tlv(0x82, text("b.example")),
                             tlv(0x87, {hex("01020304")}), tlv(0x86, text("https://u.example/"))});
    const Bytes upn = san({tlv(0xA0, {oid("1.3.6.1.4.1.311.20.2.3"), tlv(0xA0, {utf8("user@upn")})})});
    std::u16string wide;
    const Bytes sanDer = names;
    Bytes units;  // the Extensions SEQUENCE content as BMPString units
    // Adding 2 skips the tag and a one-octet length, which holds while the content is shorter than
    // 128 octets. The BMPString's own header takes the place of the one removed.
    for (uint8_t o : Bytes(sanDer.begin() + 2, sanDer.end())) {
        // A BMPString unit is two octets, high octet first, so 0x30 becomes 00 30.
        units.push_back(0x00);
        units.push_back(o);
    }
    return {
        {"empty attributes", request(cn, tlv(0xA0, Bytes{}))},
        {"no attributes", request(cn, Bytes{})},
        {"extension request", request(cn, extensionRequest("1.2.840.113549.1.9.14", names))},
        {"ms extension request", request(cn, extensionRequest("1.3.6.1.4.1.311.2.1.14", names))},
        {"other name", request(cn, extensionRequest("1.2.840.113549.1.9.14", upn))},
        {"challenge then extensions",
         request(cn, tlv(0xA0, {seq({oid("1.2.840.113549.1.9.7"), set({utf8("secret")})}),
                                seq({oid("1.2.840.113549.1.9.14"), set({names})})}))},
        {"boolean in attribute",
         request(cn, tlv(0xA0, {seq({oid("1.2.840.113549.1.9.14"), hex("01 01 FF"), set({names})})}))},
        {"bmp extension text",
         request(cn, tlv(0xA0, {seq({oid("1.2.840.113549.1.9.14"), set({tlv(0x1E, units)})})}))},
        {"long attribute oid", request(cn, tlv(0xA0, {seq({tlv(0x06, repeat(0x2A, 21)), set({utf8("x")})})}))},
        {"version two octets",
         seq({seq({hex("02 02 00 00"), cn, seq({seq({oid("1.2.840.113549.1.1.1")}), bitString({0x01})})}),
              seq({oid("1.2.840.113549.1.1.11")}), bitString(repeat(0x11, 12))})},
        {"algorithm parameters a sequence",
         request(cn, Bytes{}, bitString({0x04, 0x01}),
                 cat({seq({oid("1.2.840.10045.4.3.2"), seq({integer({0x01})})}), bitString(repeat(0x33, 20))}))},
        {"ecdsa algorithm", request(cn, Bytes{}, bitString({0x04, 0x01, 0x02}),
                                    cat({seq({oid("1.2.840.10045.4.3.2")}), bitString(repeat(0x33, 20))}))},
        {"no signature part", request(cn, Bytes{}, bitString({0x04, 0x01}), Bytes{})},
        {"key of zero octets", request(cn, tlv(0xA0, Bytes{}), bitString({0x00, 0x00}))},
        {"utf8 and bmp subject",
         request(name({rdn("2.5.4.3", utf8("gr\xC3\xBC\xC3\x9F")), rdn("2.5.4.10", bmp(u"Org\u00e9")),
                       rdn("2.5.4.11", bmp(u"U1")), rdn("2.5.4.11", utf8("U2")),
                       rdn("1.2.840.113549.1.9.1", ia5("m@example"))}),
                 tlv(0xA0, Bytes{}))},
        {"long common name", request(name({rdn("2.5.4.3", utf8(std::string(300, 'c')))}), Bytes{})},
        {"long dns names", request(cn, extensionRequest("1.2.840.113549.1.9.14",
                                                         san({tlv(0x82, text(std::string(200, 'd')))})))},
    };
}

// The DER variants one mutation away from `der`: octets replaced by nearby
// values and by long-form introducers, truncations, one octet inserted or
// deleted. `stride` thins the positions on long inputs.
std::vector<std::pair<std::string, Bytes>> mutations(const Bytes& der, size_t stride) {
    std::vector<std::pair<std::string, Bytes>> out;
    // The first 32 positions are all taken, since the outer headers lie there. With a stride of 9
    // the ones after 31 are 32, 41, 50 and so on.
    for (size_t i = 0; i < der.size(); i += (i < 32 ? 1 : stride)) {
        const uint8_t o = der[i];
        for (int v : {o + 1, o - 1, 0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF, 0x30, 0xA0}) {
            // Masked because o + 1 can be 256 and o - 1 can be -1. A value equal to the original
            // would only repeat the unchanged request.
            if ((v & 0xFF) == o) continue;
            Bytes m = der;
            m[i] = static_cast<uint8_t>(v);
            out.emplace_back("octet " + std::to_string(i) + " = " + std::to_string(v & 0xFF), m);
        }
        // An octet more or less shifts all that follows while the enclosing lengths stay, so later
        // elements are read at the wrong place.
        Bytes inserted = der;
        inserted.insert(inserted.begin() + static_cast<long>(i), 0x00);
        out.emplace_back("zero inserted at " + std::to_string(i), inserted);
        Bytes deleted = der;
        deleted.erase(deleted.begin() + static_cast<long>(i));
        out.emplace_back("octet " + std::to_string(i) + " deleted", deleted);
        out.emplace_back("cut to " + std::to_string(i), truncated(der, i));
    }
    return out;
}

// Without the first check, a test whose cases all fell outside would pass with nothing compared.
void expectCompared(const Tally& tally) {
    ::testing::Test::RecordProperty("compared", tally.compared);
    ::testing::Test::RecordProperty("outside", tally.outside);
    EXPECT_GT(tally.compared, 0) << "no case stayed within bounds";
    EXPECT_EQ(tally.failures, 0) << tally.failures << " cases differ (" << tally.compared << " compared, "
                                 << tally.outside << " outside)";
}

TEST(RequestModel, OpensslRequestsAgreeWithTheModel) {
    Tally tally;
    const auto files = requestFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& [name, text] : files) compareText(name, text, tally, true);
    expectCompared(tally);
}

TEST(RequestModel, BuiltRequestsAgreeWithTheModel) {
    Tally tally;
    for (const auto& [name, der] : builtRequests()) compareText(name, armoured(der), tally, true);
    expectCompared(tally);
}

// The Base64 is encoded anew for each variant, so a changed octet reaches the DER walk instead of
// stopping in the Base64 decoder.
TEST(RequestModel, DerMutationsAgreeWithTheModel) {
    Tally tally;
    for (const auto& [name, text] : requestFiles()) {
        const Bytes der = pemDer(text);
        for (const auto& [what, m] : mutations(der, 9)) compareText(name + ": " + what, armoured(m), tally);
    }
    for (const auto& [name, der] : builtRequests())
        for (const auto& [what, m] : mutations(der, 2)) compareText(name + ": " + what, armoured(m), tally);
    expectCompared(tally);
}

// Here the file's DER stays as it is, and the header search, line gathering and Base64 decoding
// are put to the test.
TEST(RequestModel, TextMutationsAgreeWithTheModel) {
    Tally tally;
    for (const auto& [name, text] : requestFiles()) {
        const Bytes der = pemDer(text);
        std::vector<std::pair<std::string, std::string>> texts;
        Armour a;
        texts.emplace_back("lf", armoured(der, a));
        a.newline = "\r\n";
        texts.emplace_back("crlf", armoured(der, a));
        a.newline = "\r\r\n";
        texts.emplace_back("two crs", armoured(der, a));
        a = Armour{};
        // 87 characters and a feed are the 88 octets lineLength looks at; full lines of 88 or 92
        // fall outside. That 87 is no multiple of four does not matter, as lines are joined before
        // decoding.
        for (size_t width : {4u, 76u, 87u, 88u, 92u}) {
            a.width = width;
            texts.emplace_back("width " + std::to_string(width), armoured(der, a));
        }
        a = Armour{};
        a.begin = NEW_BEGIN;
        texts.emplace_back("new header", armoured(der, a));
        a.begin = std::string(PLAIN_BEGIN) + "  \r";
        texts.emplace_back("header with spaces", armoured(der, a));
        // 35 + 60 characters and a feed make 96 octets, more than lineLength looks at.
        a.begin = std::string(PLAIN_BEGIN) + std::string(60, ' ');
        texts.emplace_back("header line too long", armoured(der, a));
        a = Armour{};
        a.before = "Title\nanother -----BEGIN CERTIFICATE line\n";
        a.after = "trailing text\n";
        texts.emplace_back("text around", armoured(der, a));
        a.before = "x";
        texts.emplace_back("header not at line start", armoured(der, a));
        a = Armour{};
        // One dash at the start of a line ends the body just as the full end line does.
        a.end = "-";
        texts.emplace_back("dash line ends", armoured(der, a));
        // No dash follows the body now, so the model reads on past the NUL and records it.
        a.end = "";
        a.newline = "\n";
        texts.emplace_back("no end line", armoured(der, a));
        const std::string plain = armoured(der);
        texts.emplace_back("no end line, no final feed", plain.substr(0, plain.find(PLAIN_END) - 1));
        texts.emplace_back("empty body", std::string(PLAIN_BEGIN) + "\n" + PLAIN_END + "\n");
        texts.emplace_back("no header", plain.substr(1));
        texts.emplace_back("new header after plain one",
                           plain + NEW_BEGIN + "\n" + plain.substr(plain.find('\n') + 1));
        Armour other;
        other.begin = NEW_BEGIN;
        // A subject of its own makes it visible which block was decoded; the model takes the NEW
        // one in both orders. The helper needs its namespace here because the loop variable name
        // hides it.
        const Bytes small = request(fixture::name({rdn("2.5.4.3", printable("second"))}), Bytes{});
        texts.emplace_back("new header second", plain + armoured(small, other));
        texts.emplace_back("new header first", armoured(small, other) + plain);
        // Moved line breaks, added CRs and spaces, a "-" line, at many places.
        for (size_t at = plain.find('\n') + 1; at < plain.size(); at += 7) {
            const std::string where = " at " + std::to_string(at);
            const auto inserted = [&](const char* what, const char* octets) {
                texts.emplace_back(what + where, std::string(plain).insert(at, octets));
            };
            inserted("space", " ");
            inserted("cr", "\r");
            inserted("feed", "\n");
            // Two full lines joined have 129 octets with the feed, over the limit of 88; a short
            // last line may still fit.
            if (plain[at] == '\n') texts.emplace_back("feed removed" + where, std::string(plain).erase(at, 1));
            inserted("padding", "=");
            // At the start of a line this ends the body there; further along, the dash is gathered
            // into the Base64.
            inserted("dash line", "-\n");
            std::string nul = plain;
            // The string keeps its size, but for both sides the text now ends here.
            nul[at] = '\0';
            texts.emplace_back("nul" + where, nul);
        }
        for (const auto& [what, t] : texts) compareText(name + ": " + what, t, tally);
    }
    expectCompared(tally);
}

// Lengths from the text's own upwards reach the comparison. For the shorter ones the model records
// that the length is below the text's own, and they are only counted as outside.
TEST(RequestModel, TextLengthsOtherThanTheTextsOwn) {
    Tally tally;
    for (const auto& [name, text] : requestFiles()) {
        const int32_t length = static_cast<int32_t>(text.size());
        for (int32_t n : {length, length + 1, length + 100, length - 1, length - 40, 80})
            compareRecord(name + " length " + std::to_string(n), text, n, tally);
    }
    expectCompared(tally);
}

}  // namespace

// Two builds of the library loaded side by side in one process, every
// certificate and request export called on each with the same arguments,
// and every output compared octet for octet: result codes, lengths,
// integers, and whole buffers with their guard octets. The inputs are the
// CA bundle, the certificates and PEM requests named on the command line,
// and deterministic mutations of them (octets changed, set to tag and
// length forms, inserted, removed, the input cut).
//   compare_builds OLD_LIBRARY NEW_LIBRARY ROUNDS [FILE.der|FILE.pem ...]
// Exits 1 on any difference. scripts/compare-builds.sh builds both sides.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base64_text.h"
#include "ca_bundle.h"
#include "certpick.h"
#include "data_files.h"
#include "request_fixtures.h"

namespace {

using fixture::Bytes;

// The exports of one build. The pointer types are taken from the declarations in certpick.h, so
// parameters and calling convention follow the header, and both builds are called through the same
// types. A changed signature in the header therefore applies to the old build as well.
struct Library {
    decltype(&GetCertInfo) certInfo;
    decltype(&CerExpand) expand;
    decltype(&getcertlen) elementLength;
    decltype(&GetUsrPubKey) publicKey;
    decltype(&GetPreCertVerified) verified;
    decltype(&RC_decodep10pemtxt) request;
    decltype(&RC_decodep10pemtxtA) requestList;
};

// F is deduced from the member that f points to. The cast is unchecked, so the name looked up is
// all that ties a symbol to its type. A missing export ends the run with 2, which keeps it apart
// from the 1 that reports a difference.
template <typename F>
void bind(F* f, void* symbol, const char* name) {
    if (!symbol) {
        std::fprintf(stderr, "no export %s\n", name);
        std::exit(2);
    }
    *f = reinterpret_cast<F>(symbol);
}

// Resolves the exports one by one and returns them by value. The library handle is never closed,
// because the returned pointers lead into the loaded library and must work until the process ends.
Library load(const char* path) {
#ifdef _WIN32
    HMODULE h = LoadLibraryA(path);
    // The cast to void* gives the lookup the same result type as dlsym, so the bind calls serve
    // both platforms.
    auto find = [h](const char* name) { return reinterpret_cast<void*>(GetProcAddress(h, name)); };
#else
    // Each build keeps its own symbols: both export the same names.
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    auto find = [h](const char* name) { return dlsym(h, name); };
#endif
    // The lambda has merely captured h so far; this test has to come before the first find call
    // uses it.
    if (!h) {
        std::fprintf(stderr, "cannot load %s\n", path);
        std::exit(2);
    }
    Library l;
    bind(&l.certInfo, find("GetCertInfo"), "GetCertInfo");
    bind(&l.expand, find("CerExpand"), "CerExpand");
    bind(&l.elementLength, find("getcertlen"), "getcertlen");
    bind(&l.publicKey, find("GetUsrPubKey"), "GetUsrPubKey");
    bind(&l.verified, find("GetPreCertVerified"), "GetPreCertVerified");
    bind(&l.request, find("RC_decodep10pemtxt"), "RC_decodep10pemtxt");
    bind(&l.requestList, find("RC_decodep10pemtxtA"), "RC_decodep10pemtxtA");
    return l;
}

struct Tally {
    long calls = 0;
    long differences = 0;
    // CerExpand differences that are the stated element's bound, by the old
    // answer: a split read whole past the element, or one that failed later.
    long heldWhole = 0;
    long heldCut = 0;
    // The caller does the comparing and passes the verdict. Selector and capacity serve the
    // message alone, and calls that have none pass 0.
    void compare(bool same, const char* what, const Bytes& input, uint32_t selector, int32_t capacity) {
        ++calls;
        if (same) return;
        // The count goes on after the twentieth message, so the total stays exact while the output
        // stays short.
        if (++differences <= 20)
            std::printf("difference: %s, selector %u, capacity %d, input of %zu octets\n", what, selector, capacity,
                        input.size());
    }
};

constexpr uint8_t GUARD = 0xEE;
constexpr size_t GUARD_OCTETS = 8;

// The whole buffer, not just its tail, starts as GUARD, so octets that neither build writes
// compare equal. A buffer for 64 octets is 72 long, and a write past the capacity by one build
// shows up as a difference within the last 8.
Bytes guarded(size_t n) { return Bytes(n + GUARD_OCTETS, GUARD); }

// The size the first header of a padded input states, as getcertlen gives it
// where that fits a signed 32-bit size; -1 for the indefinite form or a
// size beyond it.
int32_t lengthOfElement(const Bytes& padded) {
    if (padded[1] == 0x80) return -1;
    const int count = padded[1] == 0x81 ? 1 : padded[1] == 0x82 ? 2 : padded[1] == 0x84 ? 4 : 0;
    int64_t length = count ? 0 : padded[1];
    for (int i = 0; i < count; ++i) length = (length << 8) | padded[2 + i];
    const int64_t size = 2 + count + length;
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

// The first octets of an input in hexadecimal.
std::string prefixHex(const Bytes& b) {
    std::string text;
    char octet[4];
    for (size_t i = 0; i < b.size() && i < 16; ++i) {
        std::snprintf(octet, sizeof octet, "%02X ", b[i]);
        text += octet;
    }
    return text + (b.size() > 16 ? "..." : "");
}

// Every item, some with the UTF-8 switch or a serial form, each in a small
// capacity and in one that holds any item; now and then without a buffer.
void compareItems(const Library& a, const Library& b, const Bytes& cert, std::mt19937& rng, Tally& t) {
    static const int32_t smallCapacities[] = {1, 2, 3, 13, 20, 21, 64, 255, 300, 1100};
    const int32_t n = static_cast<int32_t>(cert.size());
    for (uint32_t item = 0; item <= SELECTOR_ITEM_MASK / 2; ++item) {
        for (int large = 0; large < 2; ++large) {
            uint32_t selector = item;
            if (rng() % 3 == 0) selector |= SELECTOR_UTF8;
            // The two low bits of the draw choose one of four form values, 0 to 3, shifted into
            // their place in the selector.
            if (item == ITEM_SERIAL_NUMBER) selector |= (rng() % 4) << SELECTOR_SERIAL_FORM_SHIFT;
            // The 10 must match the number of entries in smallCapacities.
            const int32_t capacity = large ? n + 16 : smallCapacities[rng() % 10];
            const bool noBuffer = rng() % 16 == 0;
            Bytes outA = guarded(static_cast<size_t>(capacity)), outB = outA;
            // The integers start at a marker value, so a build that leaves one alone differs from
            // a build that stores a result there. The lengths go in as the capacity and are
            // compared as they come out.
            int32_t intA = -5, intB = -5, lenA = capacity, lenB = capacity;
            // Without a buffer outA and outB both stay untouched, and the result, integer and
            // length carry the comparison.
            const int32_t rA = a.certInfo(n, cert.data(), selector, &intA, &lenA, noBuffer ? nullptr : outA.data());
            const int32_t rB = b.certInfo(n, cert.data(), selector, &intB, &lenB, noBuffer ? nullptr : outB.data());
            t.compare(rA == rB && intA == intB && lenA == lenB && outA == outB, "GetCertInfo", cert, selector, capacity);
        }
    }
}

// How far the split reads when each part is read by its own length alone,
// wherever the outer header says the element ends: one past the furthest
// octet it touches, or INT64_MAX where that is not known inside `b`.
int64_t positionalExtent(const Bytes& b) {
    constexpr int64_t UNKNOWN = INT64_MAX;
    const auto at = [&b](int64_t i) -> int64_t {
        return i >= 0 && i < static_cast<int64_t>(b.size()) ? b[static_cast<size_t>(i)] : -1;
    };
    const auto lengthOctets = [&](int64_t i) -> int64_t {
        return at(i) == 0x81 ? 2 : at(i) == 0x82 ? 3 : at(i) == 0x84 ? 5 : 1;
    };
    const auto contentEnd = [&](int64_t i) -> int64_t {  // the end of the content whose length is at i
        const int64_t count = lengthOctets(i);
        int64_t value = count == 1 ? at(i) : 0;
        for (int64_t k = 1; k < count && value >= 0; ++k) value = at(i + k) < 0 ? -1 : (value << 8) | at(i + k);
        return value < 0 ? UNKNOWN : i + count + value;
    };
    if (at(0) != 0x30 || at(1) < 0 || at(1) > 0x84) return 2;
    const int64_t body = 1 + lengthOctets(1);
    if (at(body) != 0x30) return at(body) < 0 ? UNKNOWN : body + 1;
    const int64_t algorithm = contentEnd(body + 1);
    if (algorithm == UNKNOWN || at(algorithm) != 0x30) return at(algorithm) < 0 ? UNKNOWN : algorithm + 1;
    if (at(algorithm + 1) < 0 || at(algorithm + 3) < 0) return UNKNOWN;
    const int64_t oidEnd = algorithm + 4 + at(algorithm + 3);
    const int64_t signature = algorithm + 2 + at(algorithm + 1);
    const int64_t signatureEnd = contentEnd(signature + 1);
    return signatureEnd == UNKNOWN ? UNKNOWN : std::max({oidEnd, signature + 1, signatureEnd});
}

// A CerExpand difference that is the bound of the stated element: the new
// split ends with 11 where the old read a part past the element, having
// written the same parts before it.
bool heldToElement(const Bytes& padded, int32_t rB, const int32_t* lA, const int32_t* lB, const Bytes* outA,
                   const Bytes* outB) {
    const int32_t stated = lengthOfElement(padded);
    if (rB != CERTPICK_ERR_MALFORMED || stated <= 0 || positionalExtent(padded) <= stated) return false;
    for (int k = 0; k < 3; ++k) {
        if (lB[k] == -3) continue;
        if (lB[k] != lA[k] || outA[k] != outB[k]) return false;
    }
    return true;
}

// The split, the modulus and the validity check. CerExpand and GetUsrPubKey
// take no length, so they are given the input padded with zeros: CerExpand
// where every part as the old split reads it lies inside the padding, and
// GetUsrPubKey where the outer element lies inside the input.
void compareServices(const Library& a, const Library& b, const Bytes& cert, bool unchanged, Tally& t) {
    const int32_t n = static_cast<int32_t>(cert.size());
    Bytes padded = cert;
    padded.resize(cert.size() + 70000, 0);
    if (unchanged || positionalExtent(padded) <= static_cast<int64_t>(padded.size())) {
        Bytes out[2][3] = {{guarded(padded.size()), guarded(256), guarded(padded.size())}};
        out[1][0] = out[0][0];
        out[1][1] = out[0][1];
        out[1][2] = out[0][2];
        int32_t lA[3] = {-3, -3, -3}, lB[3] = {-3, -3, -3};
        const int32_t rA = a.expand(padded.data(), out[0][0].data(), &lA[0], out[0][1].data(), &lA[1],
                                    out[0][2].data(), &lA[2]);
        const int32_t rB = b.expand(padded.data(), out[1][0].data(), &lB[0], out[1][1].data(), &lB[1],
                                    out[1][2].data(), &lB[2]);
        const bool same = rA == rB && std::memcmp(lA, lB, sizeof lA) == 0 && out[0][0] == out[1][0] &&
                          out[0][1] == out[1][1] && out[0][2] == out[1][2];
        if (!same && heldToElement(padded, rB, lA, lB, out[0], out[1])) {
            ++t.calls;
            // Two of each old answer are shown: a split the old read whole
            // past the element, and one it ended later than the new.
            if (++(rA == 0 ? t.heldWhole : t.heldCut) <= 2)
                std::printf("held to the element: %s (%zu octets), old %d (lengths %d %d %d), new %d (lengths %d %d %d)\n",
                            prefixHex(cert).c_str(), cert.size(), rA, lA[0], lA[1], lA[2], rB, lB[0], lB[1], lB[2]);
        } else {
            t.compare(same, "CerExpand", cert, 0, 0);
        }
    }
    const int32_t measured = lengthOfElement(padded);
    if (measured > 0 && measured <= n) {
        Bytes modA = guarded(1100), modB = modA;
        int32_t lenA = -3, lenB = -3;
        const int32_t rA = a.publicKey(padded.data(), modA.data(), &lenA);
        const int32_t rB = b.publicKey(padded.data(), modB.data(), &lenB);
        t.compare(rA == rB && lenA == lenB && modA == modB, "GetUsrPubKey", cert, 0, 0);
    }
    static const char* const moments[] = {"\x17\x0d" "250101000000Z", "\x17\x0d" "491231235959Z",
                                          "\x17\x0d" "990101000000Z"};
    for (const char* moment : moments) {
        Bytes bodyA = guarded(cert.size() + 64), bodyB = bodyA, algA = guarded(300), algB = algA;
        Bytes sigA = guarded(cert.size() + 64), sigB = sigA;
        int32_t lA[3] = {-3, -3, -3}, lB[3] = {-3, -3, -3};
        const auto* m = reinterpret_cast<const uint8_t*>(moment);
        const int32_t rA = a.verified(n, cert.data(), m, &lA[0], bodyA.data(), &lA[1], algA.data(), &lA[2], sigA.data());
        const int32_t rB = b.verified(n, cert.data(), m, &lB[0], bodyB.data(), &lB[1], algB.data(), &lB[2], sigB.data());
        t.compare(rA == rB && std::memcmp(lA, lB, sizeof lA) == 0 && bodyA == bodyB && algA == algB && sigA == sigB,
                  "GetPreCertVerified", cert, 0, 0);
    }
}

// Both request exports on the request armoured, the list form with several
// pool capacities.
void compareRequest(const Library& a, const Library& b, const Bytes& der, Tally& t) {
    const std::string text = fixture::armour(der, fixture::plainHeader());
    const int32_t n = static_cast<int32_t>(text.size());
    RequestRecord recordA, recordB;
    // Filling the records first gives padding and unset fields the same octets on both sides,
    // which the memcmp over the whole record needs. A field holding an address of a build's own
    // would break that comparison.
    std::memset(&recordA, GUARD, sizeof recordA);
    std::memset(&recordB, GUARD, sizeof recordB);
    int32_t rA = a.request(text.c_str(), n, &recordA);
    int32_t rB = b.request(text.c_str(), n, &recordB);
    t.compare(rA == rB && std::memcmp(&recordA, &recordB, sizeof recordA) == 0, "RC_decodep10pemtxt", der, 0, 0);
    // With capacity 0 the pool consists of its guard octets alone, so a single octet written by
    // one build is noticed.
    for (int32_t capacity : {0, 40, 300, 5000}) {
        std::vector<RequestEntry> listA(64), listB(64);
        std::memset(listA.data(), GUARD, listA.size() * sizeof(RequestEntry));
        std::memset(listB.data(), GUARD, listB.size() * sizeof(RequestEntry));
        Bytes poolA = guarded(static_cast<size_t>(capacity)), poolB = poolA;
        rA = a.requestList(text.c_str(), n, listA.data(), poolA.data(), &capacity);
        rB = b.requestList(text.c_str(), n, listB.data(), poolB.data(), &capacity);
        const bool sameList = std::memcmp(listA.data(), listB.data(), listA.size() * sizeof(RequestEntry)) == 0;
        t.compare(rA == rB && sameList && poolA == poolB, "RC_decodep10pemtxtA", der, 0, capacity);
    }
}

// Applies one to three changes, each to the result of the one before. Some leave the input as it
// was, for instance a random octet equal to the old one, so a mutated input can still equal its
// source.
Bytes mutated(const Bytes& in, std::mt19937& rng) {
    static const uint8_t forms[] = {0x00, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF, 0x30, 0x31,
                                    0x02, 0x04, 0x06, 0x0C, 0x13, 0x16, 0x1E, 0xA0, 0xA3};
    Bytes m = in;
    const int changes = 1 + static_cast<int>(rng() % 3);
    // Removing an octet can empty the input, and the position below is a remainder by its size, so
    // the loop must stop then.
    for (int i = 0; i < changes && !m.empty(); ++i) {
        const size_t at = rng() % m.size();
        switch (rng() % 6) {
            case 0: m[at] = static_cast<uint8_t>(rng()); break;
            case 1: m[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 2: m[at] = forms[rng() % sizeof forms]; break;
            // Keeps the octets up to and including the chosen one: position 2 of 5 leaves 3, and
            // at least one octet always remains.
            case 3: m.resize(at + 1); break;
            case 4: m.insert(m.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
            default: m.erase(m.begin() + static_cast<long>(at)); break;
        }
    }
    return m;
}

// The DER of a PEM file's text: the Base64 lines between its armour lines.
Bytes pemBody(const std::string& file) {
    std::string base64, line;
    for (char c : file) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // A line is taken when its newline arrives, so text after the last newline is not added.
        // Everything outside the armour lines is joined into one Base64 text, so the file should
        // hold a single request.
        if (line.compare(0, 5, "-----") != 0) base64 += line;
        line.clear();
    }
    return fixture::decodeBase64Text(base64);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: compare_builds OLD_LIBRARY NEW_LIBRARY ROUNDS [FILE.der|FILE.pem ...]\n");
        return 2;
    }
    const Library a = load(argv[1]), b = load(argv[2]);
    const long rounds = std::atol(argv[3]);
    std::vector<Bytes> certificates = fixture::caBundleCertificates();
    std::vector<Bytes> requests;
    for (int i = 4; i < argc; ++i) {
        const std::string path = argv[i];
        const bool pem = path.size() > 4 && path.compare(path.size() - 4, 4, ".pem") == 0;
        const std::string file = fixture::readFileText(path);
        if (pem)
            requests.push_back(pemBody(file));
        else
            certificates.push_back(Bytes(file.begin(), file.end()));
    }
    if (certificates.empty()) {
        std::fprintf(stderr, "no certificates\n");
        return 2;
    }
    std::mt19937 rng(12345);
    Tally t;
    for (const Bytes& cert : certificates) {
        compareItems(a, b, cert, rng, t);
        compareServices(a, b, cert, true, t);
    }
    for (long r = 0; r < rounds; ++r) {
        const Bytes cert = mutated(certificates[rng() % certificates.size()], rng);
        compareItems(a, b, cert, rng, t);
        compareServices(a, b, cert, false, t);
    }
    for (const Bytes& request : requests) compareRequest(a, b, request, t);
    for (long r = 0; r < 50 * rounds && !requests.empty(); ++r)
        compareRequest(a, b, mutated(requests[rng() % requests.size()], rng), t);
    std::printf("%zu certificates and %zu requests, %ld mutated rounds: %ld calls compared, %ld differences\n",
                certificates.size(), requests.size(), rounds, t.calls, t.differences);
    std::printf("CerExpand held to the stated element on changed certificates: %ld ended with 11 where the old "
                "split succeeded past it, %ld ended with 11 earlier than the old split\n",
                t.heldWhole, t.heldCut);
    return t.differences == 0 ? 0 : 1;
}

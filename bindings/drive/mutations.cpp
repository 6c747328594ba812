// Writes mutated certificates for the drives of the safe layers: each one a
// certificate of a PEM bundle changed by one to three mutations, DER-aware
// ones (the fuzz targets' mutator: lengths, tags, content cut, grown or
// repeated, elements inserted, removed or replaced, with every enclosing
// length encoded again) and octet ones (an octet replaced, flipped or set to
// a length form or tag, the input cut there, an octet inserted or removed),
// then now and again cut short or given octets after it. Certificate i
// depends only on the seed and i, so a shard of the run is the same
// certificates whatever the number of shards.
//
//   mutations BUNDLE SEED COUNT SHARD SHARDS > records
// writes certificates i < COUNT with i % SHARDS == SHARD, each as its length
// (four octets, least significant first) and its octets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "der_mutator.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::mt19937 rng;

size_t below(size_t n) { return n == 0 ? 0 : rng() % n; }

// The octet mutations, within maxSize: the DER mutator hands leaf content to
// it, and it serves as a mutation of the whole input too.
size_t octetMutation(uint8_t* data, size_t size, size_t maxSize) {
    static const uint8_t forms[] = {0x00, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF, 0x30, 0x31,
                                    0x02, 0x04, 0x06, 0x0C, 0x13, 0x16, 0x1E, 0xA0, 0xA3};
    if (size == 0) return 0;
    const size_t at = below(size);
    switch (below(6)) {
        case 0: data[at] = static_cast<uint8_t>(rng()); return size;
        case 1: data[at] ^= static_cast<uint8_t>(1u << below(8)); return size;
        case 2: data[at] = forms[below(sizeof forms)]; return size;
        case 3: return at + 1;
        case 4:
            if (size >= maxSize) return size;
            for (size_t i = size; i > at; --i) data[i] = data[i - 1];
            data[at] = static_cast<uint8_t>(rng());
            return size + 1;
        default:
            for (size_t i = at; i + 1 < size; ++i) data[i] = data[i + 1];
            return size - 1;
    }
}

Bytes mutated(const Bytes& seed) {
    Bytes m = seed;
    const size_t changes = 1 + below(3);
    for (size_t c = 0; c < changes && !m.empty(); ++c) {
        derfuzz::Tree tree;
        if (below(4) != 0 && derfuzz::parseTree(m.data(), m.size(), &tree) &&
            derfuzz::mutateTree(&tree, static_cast<unsigned>(rng()), octetMutation)) {
            m = derfuzz::encodeTree(tree);
        } else {
            m.push_back(0);  // room for an inserted octet
            m.resize(octetMutation(m.data(), m.size() - 1, m.size()));
        }
    }
    switch (below(8)) {
        case 0:  // cut short anywhere
            m.resize(below(m.size() + 1));
            break;
        case 1:  // octets after the certificate
            for (size_t n = 1 + below(16); n > 0; --n) m.push_back(static_cast<uint8_t>(rng()));
            break;
        default:
            break;
    }
    return m;
}

std::vector<Bytes> bundle(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    std::vector<Bytes> certificates;
    for (size_t at = all.find(begin); at != std::string::npos; at = all.find(begin, at + 1)) {
        const size_t stop = all.find(end, at);
        if (stop == std::string::npos) break;
        const auto* block = reinterpret_cast<const uint8_t*>(all.data() + at);
        Bytes header, der, footer;
        if (derfuzz::dearmour(block, stop + end.size() - at, &header, &der, &footer) && !der.empty())
            certificates.push_back(der);
    }
    return certificates;
}

void put(const Bytes& b) {
    const uint32_t n = static_cast<uint32_t>(b.size());
    const uint8_t length[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 24)};
    std::fwrite(length, 1, 4, stdout);
    std::fwrite(b.data(), 1, b.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: mutations BUNDLE SEED COUNT SHARD SHARDS\n");
        return 2;
    }
    const std::vector<Bytes> seeds = bundle(argv[1]);
    const unsigned long seed = std::strtoul(argv[2], nullptr, 10);
    const long count = std::atol(argv[3]), shard = std::atol(argv[4]), shards = std::atol(argv[5]);
    if (seeds.empty() || shards < 1 || shard < 0 || shard >= shards) {
        std::fprintf(stderr, "no certificates in %s, or no such shard\n", argv[1]);
        return 2;
    }
    for (long i = shard; i < count; i += shards) {
        rng.seed(static_cast<std::mt19937::result_type>(seed * 1000003u + static_cast<unsigned long>(i)));
        Bytes m;
        // An empty input is no certificate to drive: mutate again.
        while (m.empty()) m = mutated(seeds[below(seeds.size())]);
        put(m);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

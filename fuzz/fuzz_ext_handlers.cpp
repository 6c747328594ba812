// Fuzz target for the extension value handlers: the name and location
// handlers and the private string extensions, each over the input copied
// into a block of exactly its size, with a pool of exactly that size. Any read or write outside
// those blocks is caught by AddressSanitizer; a table entry that points
// outside the written pool aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ext/handlers.h"
#include "der_mutator.h"

using namespace certpick;

namespace {

using Handler = void (*)(ExtensionContext&, DerCursor);

struct Run {
    ItemTable table;
    ExtensionSummary summary;
    uint8_t* pool;
    StringPool stringPool;
    ExtensionContext ctx;

    explicit Run(size_t n) {
        std::memset(&table, 0, sizeof(table));
        std::memset(&summary, 0, sizeof(summary));
        pool = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        stringPool = StringPool{pool, static_cast<int32_t>(n)};
        ctx = ExtensionContext{&table, &stringPool, 0, &summary};
    }
    ~Run() {
        check();
        std::free(pool);
    }
    void check() const {
        if (ctx.poolPosition < 0 || ctx.poolPosition > stringPool.capacity) std::abort();
        for (const ItemEntry& e : table.slots)
            if (e.length > 0 && (e.offset < 0 || e.offset > ctx.poolPosition - e.length)) std::abort();
        if (summary.otherNameValueLength < 0 || summary.otherNameValueLength > 254) std::abort();
    }
};

// Identifier content octets of the private families, a neighbour of each,
// and authority information access (never a member).
const std::vector<std::vector<uint8_t>> IDENTIFIERS = {
    {0x2A, 0x56, 0x0B, 0x07, 0x01},
    {0x2A, 0x56, 0x0B, 0x07, 0x0B},
    {0x2A, 0x81, 0x1C, 0xD0, 0x14, 0x04, 0x01, 0x01},
    {0x2A, 0x81, 0x1C, 0xD0, 0x14, 0x04, 0x01, 0x03},
    {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x43, 0x0E},
    {0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x43, 0x0C},
    {0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64, 0x02, 0x02},
    {0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64, 0x02, 0x01},
    {0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64, 0x05, 0x05},
    {0x2B, 0x06, 0x01, 0x04, 0x01, 0xA9, 0x43, 0x64, 0x05, 0x04},
    {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(block, data, size);
    const DerCursor value = cursorOver(block, n);

    // Each handler alone, as the only extension of a call.
    const Handler handlers[] = {handleSubjectAltName, handleIssuerAltName, handleCrlDistributionPoints,
                                handleAuthorityInfoAccess};
    for (Handler h : handlers) {
        Run run(size);
        h(run.ctx, value);
    }
    // All of them over one table and pool, twice, so that a second
    // alternative name meets the first one's dNSName run and a full pool.
    {
        Run run(size);
        for (int round = 0; round < 2; ++round)
            for (Handler h : handlers) h(run.ctx, value);
    }
    // Private extensions: every listed identifier over the whole input, and
    // the input's first octets as an identifier of their own over the rest.
    for (const std::vector<uint8_t>& id : IDENTIFIERS) {
        Run run(size);
        uint8_t* idBlock = static_cast<uint8_t*>(std::malloc(id.size()));
        std::memcpy(idBlock, id.data(), id.size());
        handlePrivateExtension(run.ctx, cursorOver(idBlock, static_cast<int32_t>(id.size())), value);
        std::free(idBlock);
    }
    if (size > 0) {
        const int32_t idLength = block[0] % 11 < n - 1 ? block[0] % 11 : n - 1;
        DerCursor rest = cursorOver(block + 1, n - 1);
        DerCursor id;
        if (takeOctets(rest, idLength, &id)) {
            Run run(static_cast<size_t>(rest.left));
            handlePrivateExtension(run.ctx, id, rest);
        }
    }
    std::free(block);
    return 0;
}

// Mutations of one element at a time that keep the DER well formed.
CERTPICK_DER_MUTATOR(0, Der)

// A handler's surroundings as the extension walk gives them: an item table,
// a pool of a chosen capacity (by default as large as the value, as a
// certificate's pool is at least as large as its extensions), a summary (all
// zero, no vendor number), joined in one ExtensionContext, so that a unit
// test calls one handler directly.
// Header only: it reaches the library's internal headers, which only the
// unit tests see.
#ifndef CERTPICK_TESTS_HANDLER_HARNESS_H
#define CERTPICK_TESTS_HANDLER_HARNESS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "der_builder.h"
#include "ext/handlers.h"

namespace fixture {

struct HandlerHarness {
    certpick::ItemTable table{};
    std::vector<uint8_t> pool;
    certpick::ExtensionSummary summary{};
    certpick::StringPool stringPool{};
    certpick::ExtensionContext ctx{};

    explicit HandlerHarness(size_t poolCapacity) : pool(poolCapacity ? poolCapacity : 1) {
        std::memset(&summary, 0, sizeof(summary));
        summary.vendorNumber = -1;
        stringPool = certpick::StringPool{pool.data(), static_cast<int32_t>(poolCapacity)};
        ctx = certpick::ExtensionContext{&table, &stringPool, 0, &summary};
    }

    // Calls a name or location handler over `value`.
    void run(void (*handler)(certpick::ExtensionContext&, certpick::DerCursor), const Bytes& value) {
        handler(ctx, certpick::cursorOver(value.data(), static_cast<int32_t>(value.size())));
    }

    // Calls the private extension handler with the identifier `dotted` over
    // `value`; true when the identifier is one of its members.
    bool run(const std::string& dotted, const Bytes& value) {
        const Bytes id = oidContent(dotted);
        return certpick::handlePrivateExtension(ctx, certpick::cursorOver(id.data(), static_cast<int32_t>(id.size())),
                                                certpick::cursorOver(value.data(), static_cast<int32_t>(value.size())));
    }

    const certpick::ItemEntry& slot(int32_t item) const { return table.slots[item]; }

    // The octets of a present slot as text; empty for an absent one.
    std::string valueOf(int32_t item) const {
        const certpick::ItemEntry& e = table.slots[item];
        if (e.length <= 0) return std::string();
        return std::string(reinterpret_cast<const char*>(pool.data()) + e.offset, static_cast<size_t>(e.length));
    }

    // The number of slots with a value.
    int32_t presentCount() const {
        int32_t n = 0;
        for (const certpick::ItemEntry& e : table.slots) n += e.length > 0 ? 1 : 0;
        return n;
    }
};

}  // namespace fixture

#endif

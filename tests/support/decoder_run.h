// One call of a decoder that appends to the item table and pool (the name
// decoder, the extension decoder) on a copy of its input in an exact block,
// with a pool in an exact block of `capacity` octets (by default as large as
// the input) whose octets start as 0xEE, so that a read or write past
// either is caught. Header only: it reaches the library's internal headers,
// which only the unit tests see.
#ifndef CERTPICK_TESTS_DECODER_RUN_H
#define CERTPICK_TESTS_DECODER_RUN_H

#include <cstdint>
#include <memory>
#include <string>

#include "der/der.h"
#include "der_builder.h"
#include "exact_block.h"
#include "model/items.h"

namespace fixture {

struct DecoderRun {
    int32_t result = -100;
    int32_t start = 0;
    int32_t position = 0;
    int32_t capacity = 0;
    std::unique_ptr<certpick::ItemTable> table{new certpick::ItemTable};
    Bytes pool;

    // The item's value as its slot describes it, or "<absent>".
    std::string value(int32_t item) const {
        const certpick::ItemEntry& e = table->slots[item];
        if (e.length <= 0 || e.offset < 0 || e.offset + e.length > static_cast<int32_t>(pool.size())) {
            return "<absent>";
        }
        return std::string(pool.begin() + e.offset, pool.begin() + e.offset + e.length);
    }
    int32_t tag(int32_t item) const { return table->slots[item].tag; }
};

// Runs decode(input, table, pool, &position) over `content` into `run`,
// the table cleared and the position starting at `start`; the pool's octets
// are kept in run.pool afterwards.
template <typename Decode>
void runDecoder(DecoderRun& run, const Bytes& content, int32_t capacity, int32_t start, Decode decode) {
    run.capacity = capacity < 0 ? static_cast<int32_t>(content.size()) : capacity;
    run.start = start;
    run.position = start;
    certpick::clearItemTable(run.table.get());
    ExactBlock input(content);
    ExactBlock poolBlock(Bytes(static_cast<size_t>(run.capacity), 0xEE));
    certpick::StringPool pool{const_cast<uint8_t*>(poolBlock.data()), run.capacity};
    run.result = decode(certpick::cursorOver(input.data(), static_cast<int32_t>(input.size())), run.table.get(),
                        &pool, &run.position);
    run.pool.assign(poolBlock.data(), poolBlock.data() + poolBlock.size());
}

}  // namespace fixture

#endif

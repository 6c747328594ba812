// Checks over an item table after a decoder ran. Header only: it reaches
// the library's internal headers, which only the unit tests see.
#ifndef CERTPICK_TESTS_ITEM_CHECKS_H
#define CERTPICK_TESTS_ITEM_CHECKS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/items.h"

namespace fixture {

// Every slot not marked in `written` is still all zero.
inline void expectOnlyItemsWritten(const certpick::ItemTable& table, const std::vector<bool>& written) {
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        if (written[static_cast<size_t>(i)]) continue;
        const certpick::ItemEntry& e = table.slots[i];
        EXPECT_TRUE(e.tag == 0 && e.offset == 0 && e.length == 0) << "item " << i << " was written";
    }
}

// After a decoder appended from `start` in a pool of `capacity` octets: the
// position moves on success only and never passes the pool, and every
// present slot lies at or after the start and below the position (after a
// failure, inside the pool).
inline void expectPoolConsistent(const certpick::ItemTable& table, int32_t result, int32_t start,
                                 int32_t position, int32_t capacity) {
    if (result != 0) EXPECT_EQ(position, start);
    EXPECT_GE(position, start);
    EXPECT_LE(position, capacity);
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        const certpick::ItemEntry& e = table.slots[i];
        if (e.length <= 0) continue;
        EXPECT_GE(e.offset, start) << "item " << i;
        EXPECT_LE(e.offset + e.length, result == 0 ? position : capacity) << "item " << i;
    }
}

}  // namespace fixture

#endif

// Checks over an item table after a decoder ran. Header only: it reaches
// the library's internal headers, which only the unit tests see.
#ifndef CERTPICK_TESTS_ITEM_CHECKS_H
#define CERTPICK_TESTS_ITEM_CHECKS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "query/items.h"

namespace fixture {

// Every slot not marked in `written` is still all zero.
inline void expectOnlyItemsWritten(const certpick::ItemTable& table, const std::vector<bool>& written) {
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        if (written[static_cast<size_t>(i)]) continue;
        const certpick::ItemEntry& e = table.slots[i];
        EXPECT_TRUE(e.tag == 0 && e.offset == 0 && e.length == 0) << "item " << i << " was written";
    }
}

}  // namespace fixture

#endif

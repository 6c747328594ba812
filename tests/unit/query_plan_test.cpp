// The query's decoding plan against what each producer really writes: every
// producer (the name decoder, every extension handler, the extension
// summary's handlers) runs on certificates that exercise it, and each item
// it writes must have a source that decodes it, so a producer that starts
// writing an item the plan scopes narrower fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "ca_bundle.h"
#include "cert/body.h"
#include "certpick.h"
#include "data_files.h"
#include "der/der.h"
#include "der_builder.h"
#include "query/plan.h"

using fixture::Bytes;
using namespace certpick;

namespace {

// The DER files of a folder of tests/data.
std::vector<Bytes> derFilesOf(const std::string& folder) {
    std::vector<Bytes> out;
    const std::string path = fixture::dataPath(folder);
    DIR* dir = opendir(path.c_str());
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".der") != 0) continue;
        const std::string text = fixture::readFileText(path + "/" + name);
        out.emplace_back(text.begin(), text.end());
    }
    closedir(dir);
    return out;
}

// Every certificate at hand: the CA bundle, the extension fixtures (every
// alternative name kind, CRL and OCSP locations, the private families) and
// the benchmark leaves.
const std::vector<Bytes>& corpus() {
    static const std::vector<Bytes> all = [] {
        std::vector<Bytes> certs = fixture::caBundleCertificates();
        for (const Bytes& b : derFilesOf("ext")) certs.push_back(b);
        const std::string bench = std::string(CERTPICK_SOURCE_DIR) + "/bench/data/";
        for (const char* name : {"tls_leaf.der", "leaf_50_names.der"}) {
            const std::string text = fixture::readFileText(bench + name);
            if (!text.empty()) certs.emplace_back(text.begin(), text.end());
        }
        return certs;
    }();
    return all;
}

// The items one walk of the certificate writes, with the scope and name
// item given: a slot is written when its stale bit has been cleared.
struct Written {
    int32_t result;
    std::vector<bool> items;
    std::unique_ptr<ItemTable> table{new ItemTable};
    std::vector<uint8_t> pool;
    int32_t position = 0;
};

std::unique_ptr<Written> walk(const Bytes& cert, ExtensionScope scope, int32_t nameItem) {
    std::unique_ptr<Written> w(new Written);
    CertBody body;
    ExtensionSummary summary;
    initCertBody(&body);
    initExtensionSummary(&summary);
    resetItemTable(w->table.get());
    w->pool.resize(cert.size() + 1);
    StringPool pool{w->pool.data(), static_cast<int32_t>(cert.size())};
    w->result = walkCertBody(cursorOver(cert.data(), static_cast<int32_t>(cert.size())), w->table.get(), &pool,
                             &w->position, &body, &summary, scope, nameItem);
    w->items.resize(ITEM_TABLE_SLOTS);
    for (int32_t i = 0; i < ITEM_TABLE_SLOTS; ++i) {
        w->items[i] = (w->table->stale[i >> 5] & (uint32_t{1} << (i & 31))) == 0;
    }
    return w;
}

Bytes valueOf(const Written& w, int32_t item) {
    const ItemEntry& e = w.table->slots[item];
    if (!w.items[item] || e.length <= 0) return {};
    return Bytes(w.pool.begin() + e.offset, w.pool.begin() + e.offset + e.length);
}

TEST(QueryPlan, EveryItemAnExtensionHandlerWritesDependsOnEverything) {
    int seen = 0;
    for (const Bytes& cert : corpus()) {
        // The names record nothing: whatever is written comes from the
        // extension handlers.
        const auto w = walk(cert, EXT_SCOPE_ALL, NAME_RECORD_NONE);
        if (w->result != 0) continue;
        for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item) {
            if (!w->items[item]) continue;
            ++seen;
            EXPECT_EQ(sourceOf(item), SOURCE_ALL) << "item " << item << " is written by an extension handler";
        }
    }
    EXPECT_GT(seen, 0) << "the corpus exercises the extension handlers";
}

TEST(QueryPlan, TheSummaryAndCheckScopesWriteNoTableItem) {
    for (const Bytes& cert : corpus()) {
        for (ExtensionScope scope : {EXT_SCOPE_SUMMARY, EXT_SCOPE_CHECK}) {
            const auto w = walk(cert, scope, NAME_RECORD_NONE);
            for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item) {
                EXPECT_FALSE(w->items[item]) << "item " << item << " written in extension scope " << scope;
            }
        }
    }
}

TEST(QueryPlan, EveryNameItemIsRecordedAloneAsInTheWholeName) {
    int seen = 0;
    for (const Bytes& cert : corpus()) {
        const auto every = walk(cert, EXT_SCOPE_CHECK, NAME_RECORD_EVERY);
        if (every->result != 0) continue;
        for (int32_t item = 0; item < ITEM_TABLE_SLOTS; ++item) {
            if (!every->items[item]) continue;
            const ItemSource source = sourceOf(item);
            EXPECT_NE(source, SOURCE_BODY) << "item " << item << " is written by the name decoder";
            EXPECT_NE(source, SOURCE_SUMMARY) << "item " << item << " is written by the name decoder";
            if (source != SOURCE_NAME_ITEM) continue;
            ++seen;
            const auto alone = walk(cert, EXT_SCOPE_CHECK, item);
            EXPECT_EQ(valueOf(*alone, item), valueOf(*every, item)) << "item " << item;
            EXPECT_EQ(alone->table->slots[item].tag, every->table->slots[item].tag) << "item " << item;
        }
    }
    EXPECT_GT(seen, 0) << "the corpus exercises the name items";
}

TEST(QueryPlan, ScopesFollowTheSources) {
    struct Row {
        uint32_t selector;
        ExtensionScope extensions;
        int32_t nameItem;
    };
    const Row rows[] = {
        {ITEM_SERIAL_NUMBER | (1u << SELECTOR_SERIAL_FORM_SHIFT), EXT_SCOPE_CHECK, NAME_RECORD_NONE},
        {ITEM_KEY_USAGE, EXT_SCOPE_SUMMARY, NAME_RECORD_NONE},
        {ITEM_SUBJECT_COMMON_NAME | SELECTOR_UTF8, EXT_SCOPE_CHECK, ITEM_SUBJECT_COMMON_NAME},
        {ITEM_ISSUER_ORG_UNITS, EXT_SCOPE_CHECK, NAME_RECORD_EVERY},
        {ITEM_SUBJECT_EMAIL, EXT_SCOPE_ALL, NAME_RECORD_EVERY},
        {ITEM_SAN_DNS_NAMES, EXT_SCOPE_ALL, NAME_RECORD_EVERY},
        {ITEM_SUBJECT_ORG_UNIT_LIST + 3, EXT_SCOPE_ALL, NAME_RECORD_EVERY},
        {SELECTOR_ITEM_MASK, EXT_SCOPE_ALL, NAME_RECORD_EVERY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        const QueryScope scope = scopeOf(row.selector);
        EXPECT_EQ(scope.extensions, row.extensions);
        EXPECT_EQ(scope.nameItem, row.nameItem);
    }
    // Two name items need every item; a name item and a summary item need
    // the summary and that item.
    const QueryScope two = joinScopes(scopeOf(ITEM_SUBJECT_COMMON_NAME), scopeOf(ITEM_ISSUER_COMMON_NAME));
    EXPECT_EQ(two.nameItem, NAME_RECORD_EVERY);
    const QueryScope mixed = joinScopes(scopeOf(ITEM_SUBJECT_COMMON_NAME), scopeOf(ITEM_KEY_USAGE));
    EXPECT_EQ(mixed.extensions, EXT_SCOPE_SUMMARY);
    EXPECT_EQ(mixed.nameItem, ITEM_SUBJECT_COMMON_NAME);
    EXPECT_TRUE(needsOneValue(mixed));
    EXPECT_FALSE(needsOneValue(two));
}

}  // namespace

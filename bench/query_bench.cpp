// GetCertInfo and CerExpand against their peers and the memory floor, on
// four CA bundle roots and four generated leaves (3 to 600 DNS names):
//   GetCertInfo for items 27 (subject commonName), 1 (serial number as
//   hexadecimal text), 58 (the subjectAltName DNS names) and 44 (key usage);
//   mbedTLS: mbedtls_x509_crt_parse_der, the commonName looked up, freed;
//   webpki: its end-entity certificate parse;
//   the memory floor: only the memory work of a query as the library was
//   first laid out (it has since dropped most of it, so the floor is a
//   fixed yardstick, not the library's own memory work): the
//   caller's buffer (of the size the item compared with it is given) and
//   the item table cleared, a CertBody of seven
//   1024-octet fields and the ExtensionSummary taken and cleared, the pool
//   taken, the signed body copied to a scratch block, the extension values
//   copied one by one to a value block (with the handlers' scratch block
//   taken), all released.
// It prints the ratios of medians, heap per call, and the growth of the
// cost with the number of names and with the certificate's size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "cert/body.h"
#include "certpick.h"
#include "inputs.h"
#include "library.h"
#ifdef CERTPICK_BENCH_PEERS
#include "peers.h"
#endif

namespace {

using bench::CertificateInput;

const uint32_t ITEMS[] = {ITEM_SUBJECT_COMMON_NAME, ITEM_SERIAL_NUMBER, ITEM_SAN_DNS_NAMES, ITEM_KEY_USAGE};

std::string itemSubject(uint32_t item) { return "GetCertInfo " + std::to_string(item); }

// The items the inspector's reports ask of every certificate.
const uint32_t USUAL_LIST[] = {
    ITEM_VERSION, ITEM_SERIAL_NUMBER, ITEM_SIGNATURE_ALGORITHM, ITEM_SIGNATURE_ALGORITHM_NAME, ITEM_NOT_BEFORE,
    ITEM_NOT_AFTER, ITEM_PUBLIC_KEY, ITEM_USER_PUBLIC_KEY, ITEM_ISSUER_UNIQUE_ID, ITEM_SUBJECT_UNIQUE_ID,
    ITEM_KEY_USAGE, ITEM_VENDOR_NUMBER, ITEM_AUTHORITY_KEY_ID, ITEM_SUBJECT_KEY_ID, ITEM_BASIC_CONSTRAINTS_CA,
    ITEM_NETSCAPE_CERT_TYPE, ITEM_OTHER_NAME_VALUE, ITEM_ISSUER_COUNTRY, ITEM_ISSUER_ORGANIZATION,
    ITEM_ISSUER_ORG_UNITS, ITEM_ISSUER_STATE, ITEM_ISSUER_COMMON_NAME, ITEM_ISSUER_LOCALITY, ITEM_ISSUER_TITLE,
    ITEM_ISSUER_SURNAME, ITEM_ISSUER_GIVEN_NAME, ITEM_ISSUER_EMAIL, ITEM_ISSUER_POSTAL_ADDRESS,
    ITEM_ISSUER_POST_OFFICE_BOX, ITEM_ISSUER_POSTAL_CODE, ITEM_ISSUER_TELEPHONE, ITEM_ISSUER_TELEX,
    ITEM_ISSUER_GENERATION_QUALIFIER, ITEM_SUBJECT_COUNTRY, ITEM_SUBJECT_ORGANIZATION, ITEM_SUBJECT_ORG_UNIT,
    ITEM_SUBJECT_STATE, ITEM_SUBJECT_COMMON_NAME, ITEM_SUBJECT_LOCALITY, ITEM_SUBJECT_TITLE, ITEM_SUBJECT_SURNAME,
    ITEM_SUBJECT_GIVEN_NAME, ITEM_SUBJECT_EMAIL, ITEM_SUBJECT_POSTAL_ADDRESS, ITEM_SUBJECT_POST_OFFICE_BOX,
    ITEM_SUBJECT_POSTAL_CODE, ITEM_SUBJECT_TELEPHONE, ITEM_SUBJECT_TELEX, ITEM_SUBJECT_SERIAL_NUMBER,
    ITEM_SUBJECT_DESCRIPTION, ITEM_SUBJECT_GENERATION_QUALIFIER, ITEM_SAN_EMAIL, ITEM_SAN_DNS_NAMES,
    ITEM_SAN_IP_ADDRESS, ITEM_SAN_URI, ITEM_ISSUER_ALT_EMAIL, ITEM_ISSUER_ALT_URI, ITEM_CRL_DISTRIBUTION_POINT,
    ITEM_CRL_DISTRIBUTION_POINT_LAST, ITEM_OCSP_URL, ITEM_OCSP_URL_LAST, ITEM_EXT_5315_5_1, ITEM_EXT_5315_5_2,
    ITEM_EXT_5315_5_3, ITEM_EXT_5315_5_6, ITEM_EXT_5315_5_8, ITEM_EXT_5315_5_9, ITEM_EXT_5315_5_11,
    ITEM_EXT_5315_5_12, ITEM_EXT_5315_2_1, ITEM_EXT_5315_2_3, ITEM_EXT_5315_2_4, ITEM_EXT_86_11_7_1,
    ITEM_EXT_86_11_7_2, ITEM_EXT_86_11_7_3, ITEM_EXT_86_11_7_4, ITEM_EXT_86_11_7_5, ITEM_EXT_86_11_7_9,
    ITEM_EXT_86_11_7_11, ITEM_EXT_113731_9, ITEM_EXT_113731_10, ITEM_EXT_113731_11, ITEM_EXT_113731_14,
    ITEM_EXT_113731_15, ITEM_EXT_113731_16, ITEM_EXT_113731_17, ITEM_EXT_113731_22, ITEM_EXT_113731_23,
    ITEM_EXT_113731_24, ITEM_EXT_113731_25, ITEM_EXT_113731_29, ITEM_EXT_10260_1, ITEM_EXT_10260_1_DIGIT,
    ITEM_EXT_10260_1_VALUE, ITEM_EXT_10260_2, ITEM_EXT_10260_3, ITEM_EXT_10260_4, ITEM_EXT_10260_5,
    ITEM_SUBJECT_ORG_UNIT_LIST, ITEM_SUBJECT_ORG_UNIT_LIST + 1, ITEM_SUBJECT_ORG_UNIT_LIST + 2,
    ITEM_SUBJECT_ORG_UNIT_LIST + 3, ITEM_SUBJECT_ORG_UNIT_LIST + 4, ITEM_SUBJECT_ORG_UNIT_LIST + 5,
    ITEM_SUBJECT_ORG_UNIT_LIST + 6, ITEM_SUBJECT_ORG_UNIT_LIST + 7, ITEM_SUBJECT_ORG_UNIT_LIST + 8,
    ITEM_SUBJECT_ORG_UNIT_LIST + 9,
};

const char LIST_ALL[] = "GetCertInfoList, 1024 items";
const char SINGLES_ALL[] = "GetCertInfo x 1024";
const char LIST_USUAL[] = "GetCertInfoList, usual list";

// One list call: the entries asked afresh, a pool with room for the answers.
int listCall(const CertificateInput& in, std::vector<CertInfoEntry>& entries, const std::vector<int32_t>& selectors,
             std::vector<uint8_t>& pool) {
    for (size_t i = 0; i < entries.size(); ++i) entries[i].selector = selectors[i];
    int32_t poolLength = static_cast<int32_t>(pool.size());
    return GetCertInfoList(static_cast<int32_t>(in.der.size()), in.der.data(), entries.data(),
                           static_cast<int32_t>(entries.size()), pool.data(), &poolLength);
}

// The caller's buffer: room for any answer of the item. 2,100 octets hold
// every item but the joined DNS names (the hexadecimal serial number at its
// longest takes 2,049, a name attribute 1,024); those get room for the whole
// certificate.
constexpr int32_t ITEM_BUFFER = 2100;
int32_t capacityFor(const CertificateInput& in, uint32_t item) {
    const int32_t n = static_cast<int32_t>(in.der.size());
    return item == ITEM_SAN_DNS_NAMES && n > ITEM_BUFFER ? n : ITEM_BUFFER;
}

// The memory floor of each item: the one with the same caller's buffer.
const char FLOOR[] = "memory floor";
const char LARGE_BUFFER_FLOOR[] = "memory floor, large buffer";
std::string floorOf(uint32_t item) { return item == ITEM_SAN_DNS_NAMES ? LARGE_BUFFER_FLOOR : FLOOR; }

// The CertBody of the floor's layout: the scalar fields and seven copied
// fields of 1024 octets (the library's own CertBody holds views).
struct FloorCertBody {
    int32_t version;
    uint8_t serialNumber[1024];
    int32_t serialNumberLength;
    int32_t signatureAlgorithmIndex;
    uint8_t notBefore[1024];
    uint8_t notAfter[1024];
    uint8_t publicKey[1024];
    int32_t publicKeyLength;
    uint8_t issuerUniqueId[1024];
    int32_t issuerUniqueIdLength;
    uint8_t subjectUniqueId[1024];
    int32_t subjectUniqueIdLength;
    uint8_t signatureValue[1024];
    int32_t signatureValueLength;
};

// Keeps the compiler from dropping a block's writes.
inline void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

int memoryFloor(const CertificateInput& in, uint8_t* buffer, int32_t capacity) {
    using namespace certpick;
    std::memset(buffer, 0, static_cast<size_t>(capacity));
    auto* body = static_cast<FloorCertBody*>(std::malloc(sizeof(FloorCertBody)));
    auto* summary = static_cast<ExtensionSummary*>(std::malloc(sizeof(ExtensionSummary)));
    auto* pool = static_cast<uint8_t*>(std::malloc(in.der.size()));
    if (!body || !summary || !pool) return 1;
    std::memset(body, 0, sizeof(FloorCertBody));
    std::memset(summary, 0, sizeof(ExtensionSummary));
    ItemTable table;
    std::memset(&table, 0, sizeof table);
    auto* scratch = static_cast<uint8_t*>(std::malloc(in.der.size() + 32));
    if (!scratch) return 1;
    std::memcpy(scratch, in.der.data() + in.body.offset, in.body.length);
    const size_t count = in.extensions.length;
    auto* values = static_cast<uint8_t*>(std::malloc(count ? count : 1));
    auto* handlerScratch = static_cast<uint8_t*>(std::malloc(count ? 2 * count : 1));
    if (!values || !handlerScratch) return 1;
    for (const bench::Span& v : in.extensionValues) {
        std::memcpy(values, in.der.data() + v.offset, v.length);
        keep(values);
    }
    keep(body);
    keep(summary);
    keep(pool);
    keep(&table);
    keep(scratch);
    keep(handlerScratch);
    std::free(handlerScratch);
    std::free(values);
    std::free(scratch);
    std::free(pool);
    std::free(summary);
    std::free(body);
    return 0;
}

void registerCases(const std::vector<CertificateInput>& inputs) {
    static std::vector<uint8_t> buffer(1 << 16);
    static std::vector<uint8_t> cerBody(1 << 16), cerAlgorithm(256), cerSignature(1 << 12);
    for (const CertificateInput& in : inputs) {
        const CertificateInput* p = &in;
        for (const bench::Library& lib : bench::libraries()) {
            const auto getCertInfo = lib.getCertInfo;
            for (uint32_t item : ITEMS) {
                const int32_t capacity = capacityFor(in, item);
                bench::addCase({itemSubject(item), in.name, lib.impl, [p, item, capacity, getCertInfo] {
                                    int32_t integer = 0, length = capacity;
                                    return getCertInfo(static_cast<int32_t>(p->der.size()), p->der.data(), item,
                                                       &integer, &length, buffer.data());
                                }});
            }
            const auto cerExpand = lib.cerExpand;
            bench::addCase({"CerExpand", in.name, lib.impl, [p, cerExpand] {
                                int32_t b = 0, a = 0, s = 0;
                                return cerExpand(p->der.data(), cerBody.data(), &b, cerAlgorithm.data(), &a,
                                                 cerSignature.data(), &s);
                            }});
        }
        // Many items of one certificate: one list against single calls.
        static std::vector<int32_t> allItems, usualItems;
        if (allItems.empty()) {
            for (int32_t item = 0; item < 1024; ++item) allItems.push_back(item);
            for (uint32_t item : USUAL_LIST) usualItems.push_back(static_cast<int32_t>(item));
        }
        const size_t poolSize = 4 * in.der.size() + 8192;
        bench::addCase({LIST_ALL, in.name, "ours",
                        [p, poolSize, entries = std::vector<CertInfoEntry>(1024),
                         pool = std::vector<uint8_t>(poolSize)]() mutable {
                            return listCall(*p, entries, allItems, pool);
                        }});
        bench::addCase({LIST_USUAL, in.name, "ours",
                        [p, entries = std::vector<CertInfoEntry>(usualItems.size()),
                         pool = std::vector<uint8_t>(poolSize)]() mutable {
                            return listCall(*p, entries, usualItems, pool);
                        }});
        bench::addCase({SINGLES_ALL, in.name, "ours", [p] {
                            int r = 0;
                            for (uint32_t item = 0; item < 1024; ++item) {
                                int32_t integer = 0, length = capacityFor(*p, item);
                                r |= GetCertInfo(static_cast<int32_t>(p->der.size()), p->der.data(), item, &integer,
                                                 &length, buffer.data());
                            }
                            return r;
                        }});
        for (uint32_t item : {uint32_t{ITEM_SUBJECT_COMMON_NAME}, uint32_t{ITEM_SAN_DNS_NAMES}}) {
            const int32_t capacity = capacityFor(in, item);
            bench::addCase({floorOf(item), in.name, "floor",
                            [p, capacity] { return memoryFloor(*p, buffer.data(), capacity); }});
        }
        // CerExpand's memory floor: the body and what follows it copied out.
        bench::addCase({"CerExpand floor", in.name, "floor", [p] {
                            const size_t end = p->body.offset + p->body.length;
                            std::memcpy(cerBody.data(), p->der.data() + p->body.offset, p->body.length);
                            std::memcpy(cerSignature.data(), p->der.data() + end, p->der.size() - end);
                            keep(cerBody.data());
                            keep(cerSignature.data());
                            return 0;
                        }});
#ifdef CERTPICK_BENCH_PEERS
        bench::addCase({"certificate parse", in.name, "mbedTLS",
                        [p] { return bench::mbedtlsCertificateCommonName(p->der.data(), p->der.size()); }});
        bench::addCase({"certificate parse", in.name, "webpki",
                        [p] { return bench::webpkiParse(p->der.data(), p->der.size()); }});
#endif
    }
}

void report(const std::vector<CertificateInput>& inputs, const bench::Medians& m) {
    std::vector<std::string> names, subjects;
    for (const CertificateInput& in : inputs) names.push_back(in.name);
    for (uint32_t item : ITEMS) subjects.push_back(itemSubject(item));
    std::printf("\nGetCertInfo: median ns per call; ratios in the same run (speed-up of ours, or cost against the floor)\n");
    std::printf("(caller's buffer: %d octets, for item 58 the certificate's length when larger;\n"
                " each item against the floor with the same buffer)\n",
                ITEM_BUFFER);
    for (uint32_t item : ITEMS) {
        const std::vector<bench::Ratio> ratios = {
            {"mbedTLS/ours", "certificate parse", "mbedTLS", true, 3.0},
            {"ours/floor", floorOf(item), "floor", false, 1.3},
            // The alternative names are walked for item 58 by design; webpki
            // walks them only on demand, so no target there.
            {"webpki/ours", "certificate parse", "webpki", true, item == ITEM_SAN_DNS_NAMES ? 0.0 : 1.0},
        };
        bench::printRatioTable(m, {itemSubject(item)}, names, ratios, nullptr);
    }
    std::printf("\nMany items of one certificate: median ns per call (all 1,024 item numbers in one list\n"
                " against 1,024 single calls; the inspector's usual list of %zu items against one single call)\n",
                sizeof USUAL_LIST / sizeof USUAL_LIST[0]);
    bench::printRatioTable(m, {LIST_ALL}, names, {{"singles/list", SINGLES_ALL, "ours", true, 50.0}}, nullptr);
    bench::printRatioTable(m, {LIST_USUAL}, names,
                           {{"list/item 27", itemSubject(ITEM_SUBJECT_COMMON_NAME), "ours", false, 3.0},
                            {"list/item 58", itemSubject(ITEM_SAN_DNS_NAMES), "ours", false, 3.0}},
                           nullptr);
    std::printf("\nThe peers against the memory floor (what any query laid out this way costs)\n");
    std::printf("%-24s %10s %10s %10s %14s %14s\n", "input", "floor ns", "mbedTLS ns", "webpki ns", "mbedTLS/floor",
                "webpki/floor");
    for (const CertificateInput& in : inputs) {
        const double floor = m.get(FLOOR, in.name, "floor");
        const double mbed = m.get("certificate parse", in.name, "mbedTLS");
        const double webpki = m.get("certificate parse", in.name, "webpki");
        if (floor <= 0 || mbed <= 0 || webpki <= 0) continue;
        std::printf("%-24s %10.1f %10.1f %10.1f %14.2f %14.2f\n", in.name.c_str(), floor, mbed, webpki, mbed / floor,
                    webpki / floor);
    }
    std::printf("\nCerExpand: median ns per call\n");
    bench::printRatioTable(m, {"CerExpand"}, names,
                           {{"mbedTLS/ours", "certificate parse", "mbedTLS", true, 0},
                            {"ours/floor", "CerExpand floor", "floor", false, 0}},
                           nullptr);

    // Growth over the leaves (3 to 600 DNS names, 1 to 17 KB).
    std::vector<double> dnsNames, kb;
    std::vector<const CertificateInput*> leaves;
    for (const CertificateInput& in : inputs) {
        if (!in.leaf) continue;
        leaves.push_back(&in);
        dnsNames.push_back(in.dnsNames);
        kb.push_back(static_cast<double>(in.der.size()) / 1024.0);
    }
    if (leaves.size() < 2) return;
    std::printf("\nGrowth over the leaves (least-squares slope; targets <= 3 ns per name, <= 70 ns per KB)\n");
    std::printf("%-16s %14s %14s\n", "case", "ns per name", "ns per KB");
    auto fit = [&](const std::string& subject, const std::string& impl, bool target) {
        std::vector<double> ns;
        for (const CertificateInput* in : leaves) {
            const double t = m.get(subject, in->name, impl);
            if (t <= 0) return;  // not run (filtered out)
            ns.push_back(t);
        }
        const double perName = bench::slope(dnsNames, ns), perKb = bench::slope(kb, ns);
        std::printf("%-16s %8.2f %-5s %8.1f %-5s\n", (subject + (impl == "ours" ? "" : " " + impl)).c_str(), perName,
                    target ? (perName <= 3 ? "ok" : "MISSED") : "", perKb, target ? (perKb <= 70 ? "ok" : "MISSED") : "");
    };
    for (const std::string& s : subjects) fit(s, "ours", true);
    fit(FLOOR, "floor", false);
    fit(LARGE_BUFFER_FLOOR, "floor", false);
    fit("certificate parse", "mbedTLS", false);
    fit("certificate parse", "webpki", false);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<CertificateInput> inputs = bench::certificateInputs();
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs: neither the CA bundle nor bench/data could be read\n");
        return 1;
    }
    registerCases(inputs);
    return bench::runCases(argc, argv, [&](const bench::Medians& m) { report(inputs, m); });
}

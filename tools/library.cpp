#include "library.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace inspect {

namespace {

// The # operator takes the argument as spelled, before any macro expansion, so the stored name is
// the identifier itself even if the constant is a macro. That spelling is what itemByName compares
// with.
#define ITEM(constant, label, kind) {constant, #constant, label, kind}
// k counts from one while the numbers start at the list constant itself: OU_ITEM(1) has the number
// ITEM_SUBJECT_ORG_UNIT_LIST and OU_ITEM(10) the number nine above it.
#define OU_ITEM(k) {ITEM_SUBJECT_ORG_UNIT_LIST + (k) - 1, "ITEM_SUBJECT_ORG_UNIT_LIST+" #k, \
                    "subject organizationalUnitName " #k, KIND_TEXT}

// Lookups scan from the top and stop at the first match, so a number or name entered twice would
// hide the later row. The vector is constant, which keeps the pointers handed out valid until the
// program ends. It is filled during static initialisation, so static initialisers in other source
// files must not rely on it.
const std::vector<ItemInfo> ITEMS = {
    ITEM(ITEM_VERSION, "version", KIND_INTEGER),
    ITEM(ITEM_SERIAL_NUMBER, "serialNumber", KIND_TEXT),
    ITEM(ITEM_SIGNATURE_ALGORITHM, "signatureAlgorithm", KIND_TEXT),
    ITEM(ITEM_SIGNATURE_ALGORITHM_NAME, "signatureAlgorithmName", KIND_TEXT),
    ITEM(ITEM_NOT_BEFORE, "notBefore", KIND_TEXT),
    ITEM(ITEM_NOT_AFTER, "notAfter", KIND_TEXT),
    ITEM(ITEM_PUBLIC_KEY, "publicKey", KIND_OCTETS),
    ITEM(ITEM_USER_PUBLIC_KEY, "userPublicKey", KIND_OCTETS),
    ITEM(ITEM_ISSUER_UNIQUE_ID, "issuerUniqueId", KIND_OCTETS),
    ITEM(ITEM_SUBJECT_UNIQUE_ID, "subjectUniqueId", KIND_OCTETS),
    ITEM(ITEM_KEY_USAGE, "keyUsage", KIND_INTEGER),
    ITEM(ITEM_VENDOR_NUMBER, "vendorNumber", KIND_INTEGER),
    ITEM(ITEM_AUTHORITY_KEY_ID, "authorityKeyIdentifier", KIND_OCTETS),
    ITEM(ITEM_SUBJECT_KEY_ID, "subjectKeyIdentifier", KIND_OCTETS),
    ITEM(ITEM_BASIC_CONSTRAINTS_CA, "basicConstraints cA", KIND_INTEGER),
    ITEM(ITEM_NETSCAPE_CERT_TYPE, "netscapeCertType", KIND_INTEGER),
    ITEM(ITEM_OTHER_NAME_VALUE, "otherName value", KIND_OCTETS),

    ITEM(ITEM_ISSUER_COUNTRY, "issuer countryName", KIND_TEXT),
    ITEM(ITEM_ISSUER_ORGANIZATION, "issuer organizationName", KIND_TEXT),
    ITEM(ITEM_ISSUER_ORG_UNITS, "issuer organizationalUnitNames", KIND_TEXT),
    ITEM(ITEM_ISSUER_STATE, "issuer stateOrProvinceName", KIND_TEXT),
    ITEM(ITEM_ISSUER_COMMON_NAME, "issuer commonName", KIND_TEXT),
    ITEM(ITEM_ISSUER_LOCALITY, "issuer localityName", KIND_TEXT),
    ITEM(ITEM_ISSUER_TITLE, "issuer title", KIND_TEXT),
    ITEM(ITEM_ISSUER_SURNAME, "issuer surname", KIND_TEXT),
    ITEM(ITEM_ISSUER_GIVEN_NAME, "issuer givenName", KIND_TEXT),
    ITEM(ITEM_ISSUER_EMAIL, "issuer emailAddress", KIND_TEXT),
    ITEM(ITEM_ISSUER_POSTAL_ADDRESS, "issuer postalAddress", KIND_TEXT),
    ITEM(ITEM_ISSUER_POST_OFFICE_BOX, "issuer postOfficeBox", KIND_TEXT),
    ITEM(ITEM_ISSUER_POSTAL_CODE, "issuer postalCode", KIND_TEXT),
    ITEM(ITEM_ISSUER_TELEPHONE, "issuer telephoneNumber", KIND_TEXT),
    ITEM(ITEM_ISSUER_TELEX, "issuer telexNumber", KIND_TEXT),
    ITEM(ITEM_ISSUER_GENERATION_QUALIFIER, "issuer generationQualifier", KIND_TEXT),

    ITEM(ITEM_SUBJECT_COUNTRY, "subject countryName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_ORGANIZATION, "subject organizationName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_ORG_UNIT, "subject organizationalUnitName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_STATE, "subject stateOrProvinceName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_COMMON_NAME, "subject commonName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_LOCALITY, "subject localityName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_TITLE, "subject title", KIND_TEXT),
    ITEM(ITEM_SUBJECT_SURNAME, "subject surname", KIND_TEXT),
    ITEM(ITEM_SUBJECT_GIVEN_NAME, "subject givenName", KIND_TEXT),
    ITEM(ITEM_SUBJECT_EMAIL, "subject emailAddress", KIND_TEXT),
    ITEM(ITEM_SUBJECT_POSTAL_ADDRESS, "subject postalAddress", KIND_TEXT),
    ITEM(ITEM_SUBJECT_POST_OFFICE_BOX, "subject postOfficeBox", KIND_TEXT),
    ITEM(ITEM_SUBJECT_POSTAL_CODE, "subject postalCode", KIND_TEXT),
    ITEM(ITEM_SUBJECT_TELEPHONE, "subject telephoneNumber", KIND_TEXT),
    ITEM(ITEM_SUBJECT_TELEX, "subject telexNumber", KIND_TEXT),
    ITEM(ITEM_SUBJECT_SERIAL_NUMBER, "subject serialNumber", KIND_TEXT),
    ITEM(ITEM_SUBJECT_DESCRIPTION, "subject description", KIND_TEXT),
    ITEM(ITEM_SUBJECT_GENERATION_QUALIFIER, "subject generationQualifier", KIND_TEXT),
    OU_ITEM(1), OU_ITEM(2), OU_ITEM(3), OU_ITEM(4), OU_ITEM(5),
    OU_ITEM(6), OU_ITEM(7), OU_ITEM(8), OU_ITEM(9), OU_ITEM(10),

    ITEM(ITEM_SAN_EMAIL, "subjectAltName rfc822Name", KIND_TEXT),
    ITEM(ITEM_SAN_DNS_NAMES, "subjectAltName dNSNames", KIND_TEXT),
    ITEM(ITEM_SAN_IP_ADDRESS, "subjectAltName iPAddress", KIND_ADDRESS),
    ITEM(ITEM_SAN_URI, "subjectAltName URI", KIND_TEXT),
    ITEM(ITEM_ISSUER_ALT_EMAIL, "issuerAltName rfc822Name", KIND_TEXT),
    ITEM(ITEM_ISSUER_ALT_URI, "issuerAltName URI", KIND_TEXT),
    ITEM(ITEM_CRL_DISTRIBUTION_POINT, "cRLDistributionPoint", KIND_TEXT),
    ITEM(ITEM_CRL_DISTRIBUTION_POINT_LAST, "cRLDistributionPoint (last)", KIND_TEXT),
    ITEM(ITEM_OCSP_URL, "OCSP location", KIND_TEXT),
    ITEM(ITEM_OCSP_URL_LAST, "OCSP location (last)", KIND_TEXT),

    ITEM(ITEM_EXT_5315_5_1, "extension 1.3.6.1.4.1.5315.100.5.1", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_2, "extension 1.3.6.1.4.1.5315.100.5.2", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_3, "extension 1.3.6.1.4.1.5315.100.5.3", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_6, "extension 1.3.6.1.4.1.5315.100.5.6", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_8, "extension 1.3.6.1.4.1.5315.100.5.8", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_9, "extension 1.3.6.1.4.1.5315.100.5.9", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_11, "extension 1.3.6.1.4.1.5315.100.5.11", KIND_TEXT),
    ITEM(ITEM_EXT_5315_5_12, "extension 1.3.6.1.4.1.5315.100.5.12", KIND_TEXT),
    ITEM(ITEM_EXT_5315_2_1, "extension 1.3.6.1.4.1.5315.100.2.1", KIND_TEXT),
    ITEM(ITEM_EXT_5315_2_3, "extension 1.3.6.1.4.1.5315.100.2.3", KIND_TEXT),
    ITEM(ITEM_EXT_5315_2_4, "extension 1.3.6.1.4.1.5315.100.2.4", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_1, "extension 1.2.86.11.7.1", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_2, "extension 1.2.86.11.7.2", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_3, "extension 1.2.86.11.7.3", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_4, "extension 1.2.86.11.7.4", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_5, "extension 1.2.86.11.7.5", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_9, "extension 1.2.86.11.7.9", KIND_TEXT),
    ITEM(ITEM_EXT_86_11_7_11, "extension 1.2.86.11.7.11", KIND_TEXT),
    ITEM(ITEM_EXT_113731_9, "extension 2.16.840.1.113731.9", KIND_TEXT),
    ITEM(ITEM_EXT_113731_10, "extension 2.16.840.1.113731.10", KIND_TEXT),
    ITEM(ITEM_EXT_113731_11, "extension 2.16.840.1.113731.11", KIND_TEXT),
    ITEM(ITEM_EXT_113731_14, "extension 2.16.840.1.113731.14", KIND_TEXT),
    ITEM(ITEM_EXT_113731_15, "extension 2.16.840.1.113731.15", KIND_TEXT),
    ITEM(ITEM_EXT_113731_16, "extension 2.16.840.1.113731.16", KIND_TEXT),
    ITEM(ITEM_EXT_113731_17, "extension 2.16.840.1.113731.17", KIND_TEXT),
    ITEM(ITEM_EXT_113731_22, "extension 2.16.840.1.113731.22", KIND_TEXT),
    ITEM(ITEM_EXT_113731_23, "extension 2.16.840.1.113731.23", KIND_TEXT),
    ITEM(ITEM_EXT_113731_24, "extension 2.16.840.1.113731.24", KIND_TEXT),
    ITEM(ITEM_EXT_113731_25, "extension 2.16.840.1.113731.25", KIND_TEXT),
    ITEM(ITEM_EXT_113731_29, "extension 2.16.840.1.113731.29", KIND_TEXT),
    ITEM(ITEM_EXT_10260_1, "extension 1.2.156.10260.4.1.1", KIND_TEXT),
    ITEM(ITEM_EXT_10260_1_DIGIT, "extension 1.2.156.10260.4.1.1 digit", KIND_TEXT),
    ITEM(ITEM_EXT_10260_1_VALUE, "extension 1.2.156.10260.4.1.1 value", KIND_TEXT),
    ITEM(ITEM_EXT_10260_2, "extension 1.2.156.10260.4.1.2", KIND_TEXT),
    ITEM(ITEM_EXT_10260_3, "extension 1.2.156.10260.4.1.3", KIND_TEXT),
    ITEM(ITEM_EXT_10260_4, "extension 1.2.156.10260.4.1.4", KIND_TEXT),
    ITEM(ITEM_EXT_10260_5, "extension 1.2.156.10260.4.1.5", KIND_TEXT),
};

#undef ITEM
#undef OU_ITEM

// Knows only codes without a stage offset. The nullptr for anything else is a signal to
// describeCode, which then tries the stages, so a new base code needs a case here to be shown in
// words.
const char* baseCodeMeaning(int32_t code) {
    switch (code) {
        case CERTPICK_OK: return "success";
        case CERTPICK_ERR_NO_RECORD: return "a working record cannot be allocated";
        case CERTPICK_ERR_BUFFER_TOO_SMALL: return "an output buffer is too small";
        case CERTPICK_ERR_ARGUMENT: return "an argument is out of range, or no request header";
        case CERTPICK_ERR_TOO_LONG: return "a serial number or request attribute is too long";
        case CERTPICK_ERR_NO_MEMORY: return "working memory cannot be obtained";
        case CERTPICK_ERR_MALFORMED: return "malformed DER";
        case CERTPICK_ERR_BASE64: return "a character outside the Base64 alphabet";
        case CERTPICK_ERR_NOT_IN_PERIOD: return "the moment lies outside the validity period";
        case CERTPICK_ERR_REQUEST_MALFORMED: return "malformed request DER";
        default: return nullptr;
    }
}

// Spare zero octets after the certificate: the exports without a length
// read a header of up to six octets wherever they look.
constexpr size_t INPUT_SLACK = 64;

// The first length octet of the indefinite form.
constexpr uint8_t LENGTH_INDEFINITE = 0x80;

}  // namespace

std::string wholeElementFault(const Octets& der) {
    // The header as getcertlen reads it: the tag, then the length octets of
    // the forms 0x81, 0x82 and 0x84; any other first length octet is the
    // content length itself. Octets the input lacks read as zero.
    uint8_t header[6] = {};
    if (!der.empty()) std::memcpy(header, der.data(), der.size() < sizeof header ? der.size() : sizeof header);
    if (header[1] == LENGTH_INDEFINITE)
        return "indefinite length: the first header (length octet 0x80) states no size";
    uint64_t claimed;
    switch (header[1]) {
        case 0x81: claimed = uint64_t{header[2]} + 3; break;
        case 0x82: claimed = (uint64_t{header[2]} << 8 | header[3]) + 4; break;
        case 0x84:
            claimed = (uint64_t{header[2]} << 24 | uint64_t{header[3]} << 16 | uint64_t{header[4]} << 8 | header[5]) +
                      6;
            break;
        default: claimed = uint64_t{header[1]} + 2; break;
    }
    if (claimed > der.size())
        return "truncated: the element claims " + std::to_string(claimed) + " octets, the input holds " +
               std::to_string(der.size());
    return "";
}

namespace {

// The position of each item number in the table, or -1.
const std::vector<int16_t>& tablePositions() {
    static const std::vector<int16_t> POSITIONS = [] {
        std::vector<int16_t> p(SELECTOR_ITEM_MASK + 1, -1);
        for (size_t i = 0; i < ITEMS.size(); ++i)
            if (p[static_cast<size_t>(ITEMS[i].item)] < 0) p[static_cast<size_t>(ITEMS[i].item)] = static_cast<int16_t>(i);
        return p;
    }();
    return POSITIONS;
}

}  // namespace

const std::vector<ItemInfo>& itemList() { return ITEMS; }

const ItemInfo* itemByNumber(int32_t item) {
    if (item < 0 || item > static_cast<int32_t>(SELECTOR_ITEM_MASK)) return nullptr;
    const int16_t position = tablePositions()[static_cast<size_t>(item)];
    return position < 0 ? nullptr : &ITEMS[static_cast<size_t>(position)];
}

namespace {

bool sameIgnoringCase(const char* a, size_t n, const std::string& b) {
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

const ItemInfo* itemByName(const std::string& text) {
    if (!text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos)
        return itemByNumber(std::stoi(text));
    for (const ItemInfo& info : ITEMS) {
        const size_t n = std::strlen(info.constant);
        if (sameIgnoringCase(info.constant, n, text) || sameIgnoringCase(info.constant + 5, n - 5, text) ||
            sameIgnoringCase(info.label, std::strlen(info.label), text))
            return &info;
    }
    return nullptr;
}

std::vector<const ItemInfo*> itemsNaming(const std::string& text, size_t most) {
    std::string wanted;
    for (char c : text) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<const ItemInfo*> found;
    for (const ItemInfo& info : ITEMS) {
        if (found.size() >= most || wanted.empty()) break;
        std::string label;
        for (const char* c = info.label; *c; ++c) label += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        if (label.find(wanted) != std::string::npos) found.push_back(&info);
    }
    return found;
}

const char* kindName(ItemKind kind) {
    switch (kind) {
        case KIND_INTEGER: return "integer";
        case KIND_TEXT: return "text";
        case KIND_OCTETS: return "octets";
        case KIND_ADDRESS: return "address octets";
    }
    return "";
}

ItemKind valueKind(const ItemInfo& info, uint32_t serialForm) {
    return info.item == ITEM_SERIAL_NUMBER && serialForm == SERIAL_FORM_RAW ? KIND_OCTETS : info.kind;
}

namespace {

struct Stage {
    int32_t offset;
    const char* where;
};
const Stage STAGES[] = {
    {CERTPICK_STAGE_BMP_TO_UTF8, "BMPString to UTF-8"},
    {CERTPICK_STAGE_UTF8_TO_ANSI, "UTF-8 to ANSI"},
    {CERTPICK_STAGE_REQUEST, "request envelope"},
    {CERTPICK_STAGE_ENVELOPE, "certificate envelope"},
    {CERTPICK_STAGE_NAME, "distinguished name"},
    {CERTPICK_STAGE_EXTENSIONS, "extensions"},
};

// The stage of a code with an offset, or nullptr.
const Stage* stageOf(int32_t code) {
    if (baseCodeMeaning(code)) return nullptr;
    for (const Stage& stage : STAGES)
        if (code > stage.offset && code - stage.offset <= CERTPICK_ERR_REQUEST_MALFORMED &&
            baseCodeMeaning(code - stage.offset))
            return &stage;
    return nullptr;
}

}  // namespace

std::string describeCode(int32_t code) {
    std::string text = std::to_string(code);
    if (const char* meaning = baseCodeMeaning(code)) return text + " (" + meaning + ")";
    if (const Stage* stage = stageOf(code))
        return text + " (" + stage->where + ": " + baseCodeMeaning(code - stage->offset) + ")";
    return text;
}

const char* codeStage(int32_t code) {
    const Stage* stage = stageOf(code);
    return stage ? stage->where : nullptr;
}

namespace {

uint32_t selectorOf(int32_t item, bool utf8, uint32_t serialForm) {
    uint32_t selector = static_cast<uint32_t>(item);
    if (utf8) selector |= SELECTOR_UTF8;
    if (item == ITEM_SERIAL_NUMBER) selector |= serialForm << SELECTOR_SERIAL_FORM_SHIFT;
    return selector;
}

// The largest room and lists a thread keeps from one certificate for the
// next: a usual certificate's need a few kilobytes.
constexpr size_t KEPT_OCTETS = size_t{1} << 20;

}  // namespace

namespace {

std::vector<ItemQuery> queriesOfTable(bool utf8, uint32_t serialForm) {
    std::vector<ItemQuery> queries;
    queries.reserve(ITEMS.size());
    for (const ItemInfo& info : ITEMS) queries.push_back({info.item, utf8, serialForm});
    return queries;
}

}  // namespace

const std::vector<ItemQuery>& tableQueries(bool utf8, uint32_t serialForm) {
    // The four serial forms the selector has room for, in both encodings;
    // a form outside them is made for the asking thread.
    static const std::vector<ItemQuery> FORMS[8] = {
        queriesOfTable(false, 0), queriesOfTable(false, 1), queriesOfTable(false, 2), queriesOfTable(false, 3),
        queriesOfTable(true, 0),  queriesOfTable(true, 1),  queriesOfTable(true, 2),  queriesOfTable(true, 3),
    };
    if (serialForm < 4) return FORMS[(utf8 ? 4 : 0) + serialForm];
    thread_local std::vector<ItemQuery> other;
    other = queriesOfTable(utf8, serialForm);
    return other;
}

struct LibraryCertificate::Leftovers {
    Octets padded;
    std::vector<Batch> batches;
    std::vector<Place> places;
    std::vector<CertInfoEntry> entries;
    Room pool, split;
};

LibraryCertificate::Leftovers& LibraryCertificate::leftovers() {
    thread_local Leftovers kept;
    return kept;
}

namespace {

// Room for n octets in *into: the kept room when it is large enough, else new.
template <typename Room>
void takeRoom(Room* into, Room* kept, size_t n) {
    if (kept->data && kept->capacity >= n) {
        *into = std::move(*kept);
        kept->capacity = 0;
        return;
    }
    into->data.reset(new uint8_t[n]);
    into->capacity = n;
}

template <typename Room>
void keepRoom(Room* kept, Room* room) {
    if (room->data && room->capacity <= KEPT_OCTETS && room->capacity > kept->capacity) {
        *kept = std::move(*room);
        room->capacity = 0;
    }
}

// A list emptied for the next certificate, unless it has grown large.
template <typename List>
void keepList(List* kept, List* list) {
    if (list->capacity() * sizeof(typename List::value_type) > KEPT_OCTETS || list->capacity() <= kept->capacity())
        return;
    list->clear();
    kept->swap(*list);
}

}  // namespace

LibraryCertificate::LibraryCertificate(const Octets& der) : size_(der.size()), fault_(wholeElementFault(der)) {
    Leftovers& kept = leftovers();
    padded_.swap(kept.padded);
    padded_.assign(der.begin(), der.end());
    padded_.resize(size_ + INPUT_SLACK, 0);
    places_.swap(kept.places);
    places_.clear();
    batches_.swap(kept.batches);
    batches_.clear();
}

LibraryCertificate::~LibraryCertificate() {
    Leftovers& kept = leftovers();
    keepList(&kept.padded, &padded_);
    keepList(&kept.places, &places_);
    if (!batches_.empty()) {
        keepList(&kept.entries, &batches_[0].entries);
        keepRoom(&kept.pool, &batches_[0].pool);
    }
    keepList(&kept.batches, &batches_);
    keepRoom(&kept.split, &splitRoom_);
}

LibraryCertificate::Place* LibraryCertificate::placeOf(int32_t item, bool utf8, uint32_t serialForm) const {
    const size_t table = ITEMS.size();
    if (places_.empty()) places_.resize(2 * table + 8);
    const int16_t position = item >= 0 && item <= static_cast<int32_t>(SELECTOR_ITEM_MASK)
                                 ? tablePositions()[static_cast<size_t>(item)]
                                 : -1;
    if (item == ITEM_SERIAL_NUMBER && serialForm < 4) return &places_[2 * table + 2 * serialForm + (utf8 ? 1 : 0)];
    if (item != ITEM_SERIAL_NUMBER && position >= 0) return &places_[2 * static_cast<size_t>(position) + (utf8 ? 1 : 0)];
    const uint32_t selector = selectorOf(item, utf8, serialForm);
    for (auto& other : others_)
        if (other.first == selector) return &other.second;
    others_.push_back({selector, Place()});
    return &others_.back().second;
}

void LibraryCertificate::ask(const ItemQuery* queries, size_t n, const ItemQuery* also) const {
    if (batches_.size() >= 0x7FFF) return;
    Batch batch;
    if (batches_.empty()) batch.entries.swap(leftovers().entries);
    batch.entries.clear();
    const size_t wanted = n + (also ? 1 : 0);
    batch.entries.resize(wanted < 0x7FFF ? wanted : 0x7FFF);
    const int16_t number = static_cast<int16_t>(batches_.size());
    size_t count = 0, next = 0;  // entries made; the first query still to place
    // The whole table in one form as the first batch, the usual first ask:
    // each item's entry is its table position (the table holds no item
    // twice), without a lookup each.
    const size_t table = ITEMS.size();
    if (batches_.empty() && n == table && queries[0].serialForm < 4 &&
        queries == tableQueries(queries[0].utf8, queries[0].serialForm).data()) {
        const bool utf8 = queries[0].utf8;
        const uint32_t serialForm = queries[0].serialForm;
        if (places_.empty()) places_.resize(2 * table + 8);
        for (size_t i = 0; i < table; ++i) {
            const int32_t item = ITEMS[i].item;
            const size_t at = item == ITEM_SERIAL_NUMBER ? 2 * table + 2 * serialForm : 2 * i;
            places_[at + (utf8 ? 1 : 0)] = {number, static_cast<int16_t>(i)};
            batch.entries[i].selector = static_cast<int32_t>(selectorOf(item, utf8, serialForm));
        }
        count = next = table;
        tableFirst_ = true;
        tableUtf8_ = utf8;
        tableSerialForm_ = serialForm;
    }
    for (size_t i = next; i < wanted; ++i) {
        const ItemQuery& q = i < n ? queries[i] : *also;
        Place* place = placeOf(q.item, q.utf8, q.serialForm);
        if (place->batch >= 0 || count == batch.entries.size()) continue;  // asked already
        place->batch = number;
        place->entry = static_cast<int16_t>(count);
        batch.entries[count++].selector = static_cast<int32_t>(selectorOf(q.item, q.utf8, q.serialForm));
    }
    batch.entries.resize(count);
    if (count == 0) return;
    // A pool with room for every value of a usual certificate and for the
    // largest single answer beside them; a pool that is still too small is
    // taken again at the size the call reports.
    int64_t poolSize = 5 * static_cast<int64_t>(size_) + 8192;
    if (poolSize > INT32_MAX) poolSize = INT32_MAX;
    for (int attempt = 0; attempt < 2; ++attempt) {
        takeRoom(&batch.pool, &leftovers().pool, static_cast<size_t>(poolSize));
        int32_t length = static_cast<int32_t>(poolSize);
        const int32_t r = GetCertInfoList(static_cast<int32_t>(size_), padded_.data(), batch.entries.data(),
                                          static_cast<int32_t>(batch.entries.size()), batch.pool.data.get(), &length);
        if (r != 0 && r != CERTPICK_ERR_BUFFER_TOO_SMALL) {
            for (CertInfoEntry& e : batch.entries) e = CertInfoEntry{e.selector, r, 0, 0, 0};
            break;
        }
        if (r == 0 || length <= poolSize) break;
        poolSize = length;
    }
    batches_.push_back(std::move(batch));
}

inline ItemAnswer LibraryCertificate::answerOf(const Batch& batch, const CertInfoEntry& e) {
    // The value, when there is one, is chosen without a branch: the table's
    // answers are read in one loop, most of them empty.
    ItemAnswer a;
    a.result = e.result;
    a.integer = e.integer;
    const bool value = e.result == 0 && e.length > 0;
    a.data = value ? batch.pool.data.get() + e.offset : nullptr;
    a.length = value ? static_cast<size_t>(e.length) : 0;
    return a;
}

ItemAnswer LibraryCertificate::answer(int32_t item, bool utf8, uint32_t serialForm) const {
    const Place* place = placeOf(item, utf8, serialForm);
    if (place->batch < 0) {
        const std::vector<ItemQuery>& queries = tableQueries(utf8, serialForm);
        const ItemQuery wanted{item, utf8, serialForm};
        ask(queries.data(), queries.size(), &wanted);
        place = placeOf(item, utf8, serialForm);
    }
    ItemAnswer a;
    if (place->batch < 0) {
        a.result = CERTPICK_ERR_NO_MEMORY;
        return a;
    }
    const Batch& batch = batches_[static_cast<size_t>(place->batch)];
    return answerOf(batch, batch.entries[static_cast<size_t>(place->entry)]);
}

void LibraryCertificate::tableAnswers(bool utf8, uint32_t serialForm, ItemAnswer* answers) const {
    // Each item's place lies at its table position, the serial number's at
    // its form; the answers are read from the batches without a lookup each.
    const size_t table = ITEMS.size();
    if (places_.empty() || serialForm >= 4) {
        for (size_t i = 0; i < table; ++i) answers[i] = answer(ITEMS[i].item, utf8, serialForm);
        return;
    }
    if (tableFirst_ && tableUtf8_ == utf8 && tableSerialForm_ == serialForm) {
        // The first batch holds the table in this form, entry by position.
        const Batch& batch = batches_[0];
        for (size_t i = 0; i < table; ++i) answers[i] = answerOf(batch, batch.entries[i]);
        return;
    }
    const std::vector<int16_t>& positions = tablePositions();
    for (size_t i = 0; i < table; ++i) {
        const int32_t item = ITEMS[i].item;
        const size_t at = item == ITEM_SERIAL_NUMBER ? 2 * table + 2 * serialForm
                                                     : 2 * static_cast<size_t>(positions[static_cast<size_t>(item)]);
        const Place& place = places_[at + (utf8 ? 1 : 0)];
        if (place.batch < 0) {
            answers[i] = answer(item, utf8, serialForm);
            continue;
        }
        const Batch& batch = batches_[static_cast<size_t>(place.batch)];
        answers[i] = answerOf(batch, batch.entries[static_cast<size_t>(place.entry)]);
    }
}

ItemValue LibraryCertificate::item(int32_t item, bool utf8, uint32_t serialForm) const {
    const ItemAnswer a = answer(item, utf8, serialForm);
    ItemValue v;
    v.result = a.result;
    v.integer = a.integer;
    if (a.length) v.octets.assign(a.data, a.data + a.length);
    return v;
}

uint8_t* LibraryCertificate::splitRoom(bool verdict) const {
    // The body and the signature, each with room for the whole input (which
    // holds the whole element the exports read), and 255 octets of
    // algorithm; twice, so that a verdict leaves the split as it was.
    const size_t one = 2 * (size_ + 32) + 255;
    if (!splitRoom_.data) takeRoom(&splitRoom_, &leftovers().split, 2 * one);
    return splitRoom_.data.get() + (verdict ? one : 0);
}

int32_t LibraryCertificate::elementSize() const { return fault_.empty() ? getcertlen(padded_.data()) : 0; }

LibraryCertificate::Split LibraryCertificate::split() const {
    // The envelope export has no capacities: give it room for the whole
    // input, which holds the whole element the export reads.
    Split s;
    if (!fault_.empty()) {
        s.refused = fault_;
        return s;
    }
    uint8_t* body = splitRoom(false);
    uint8_t* algorithm = body + size_ + 32;
    uint8_t* signature = algorithm + 255;
    int32_t bodyLength = 0, algorithmLength = 0, signatureLength = 0;
    s.result = CerExpand(padded_.data(), body, &bodyLength, algorithm, &algorithmLength, signature, &signatureLength);
    if (s.result == 0) {
        s.body = {body, static_cast<size_t>(bodyLength)};
        s.algorithm = {algorithm, static_cast<size_t>(algorithmLength)};
        s.signature = {signature, static_cast<size_t>(signatureLength)};
    }
    return s;
}

ItemValue LibraryCertificate::modulus() const {
    ItemValue v;
    if (!fault_.empty()) {
        v.refused = fault_;
        return v;
    }
    uint8_t modulus[1024 + 32];
    int32_t length = 0;
    v.result = GetUsrPubKey(padded_.data(), modulus, &length);
    if (v.result == 0 && length > 0 && length <= 1024) v.octets.assign(modulus, modulus + length);
    return v;
}

int32_t LibraryCertificate::verdict(const std::string& moment) const {
    uint8_t time[15] = {0x17, 0x0D};
    if (!moment.empty()) {
        std::memcpy(time + 2, moment.data(), 12);
        time[14] = 'Z';
    }
    uint8_t* body = splitRoom(true);
    uint8_t* algorithm = body + size_ + 32;
    uint8_t* signature = algorithm + 255;
    int32_t bodyLength = 0, algorithmLength = 0, signatureLength = 0;
    return GetPreCertVerified(static_cast<int32_t>(size_), padded_.data(), moment.empty() ? nullptr : time,
                              &bodyLength, body, &algorithmLength, algorithm, &signatureLength, signature);
}

void readRequestWithLibrary(const std::string& text, LibraryRequest* out) {
    out->record = RequestRecord{};
    out->recordResult = RC_decodep10pemtxt(text.c_str(), static_cast<int32_t>(text.size()), &out->record);
    std::vector<RequestEntry> list(256);
    out->pool.assign(text.size() + 1, 0);
    const int32_t capacity = static_cast<int32_t>(out->pool.size());
    out->listResult = RC_decodep10pemtxtA(text.c_str(), static_cast<int32_t>(text.size()), list.data(),
                                          out->pool.data(), &capacity);
    out->entries.clear();
    if (out->listResult != 0) return;
    for (const RequestEntry& entry : list) {
        if (entry.item == 0) break;
        if (entry.offset < 0 || entry.length < 0 ||
            static_cast<size_t>(entry.offset) + static_cast<size_t>(entry.length) > out->pool.size())
            continue;
        out->entries.push_back(entry);
    }
}

// Returns the first entry for the item, so a repeated one is reachable only by walking entries.
// The pointer refers into request and becomes invalid when its entries change or it is destroyed.
// The value's octets must be fetched from request.pool by offset and length.
const RequestEntry* requestEntry(const LibraryRequest& request, int32_t item) {
    for (const RequestEntry& entry : request.entries)
        if (entry.item == item) return &entry;
    return nullptr;
}

}  // namespace inspect

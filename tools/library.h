// The library's reading, through its public exports only: the items of the
// certificate query by number and constant name, the request record and
// entry list, and the result codes in words.
#ifndef CERTPICK_TOOLS_LIBRARY_H
#define CERTPICK_TOOLS_LIBRARY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "certpick.h"

namespace inspect {

using Octets = std::vector<uint8_t>;

enum ItemKind {
    KIND_INTEGER,  // the answer is the integer; nothing is written
    KIND_TEXT,     // text (converted by its string type, or as stored)
    KIND_OCTETS,   // binary octets, shown in hexadecimal
    KIND_ADDRESS,  // IP address octets
};

struct ItemInfo {
    int32_t item;
    const char* constant;  // "ITEM_SUBJECT_COMMON_NAME"
    const char* label;     // "subject commonName"
    ItemKind kind;
};

// Every item that has a producer, in the order the table shows them.
const std::vector<ItemInfo>& itemList();
const ItemInfo* itemByNumber(int32_t item);
// A number ("27"), a constant name with or without its ITEM_ prefix
// ("ITEM_SUBJECT_COMMON_NAME", "subject_common_name") or a label ("subject
// commonName"), the names in any case; nullptr for none.
const ItemInfo* itemByName(const std::string& text);
// The labels that hold the text (in any case), for a hint beside a name
// itemByName does not know: at most `most` of them, in table order.
std::vector<const ItemInfo*> itemsNaming(const std::string& text, size_t most);
// "integer", "text", "octets" or "address octets" (an address as stored, shown as text).
const char* kindName(ItemKind kind);
// How an item's value is shown: the serial number asked in raw form is
// octets like any binary value, the rest as their kind says.
ItemKind valueKind(const ItemInfo& info, uint32_t serialForm);

// A result code in words, with the stage it names: "43 (distinguished name: malformed DER)".
std::string describeCode(int32_t code);
// The stage a result code names by its offset ("distinguished name"), or
// nullptr for a code without one.
const char* codeStage(int32_t code);

struct ItemValue {
    int32_t result = 0;
    int32_t integer = 0;
    Octets octets;
    std::string refused;  // the export was not called, and why
};

// Why the exports that take no input length (CerExpand, GetUsrPubKey,
// getcertlen, getTVL) must not be given these octets, or "" when they may:
// the input must hold the whole element its first header states. The size
// is read from a zero-padded copy of the header, as getcertlen reads it, but
// in 64 bits, so that a four-octet length of 2^31 or more (which wraps
// getcertlen's 32-bit sum) is measured as what it claims. The indefinite
// form (first length octet 0x80) states no size at all and is refused.
std::string wholeElementFault(const Octets& der);

// One item asked of a certificate: the number, SELECTOR_UTF8 or not, and the
// serial number form (which only the serial number item takes).
struct ItemQuery {
    int32_t item;
    bool utf8;
    uint32_t serialForm;
};

// An answer as the list export gives it, the value a view into the pool of
// the certificate that holds it.
struct ItemAnswer {
    int32_t result = 0;
    int32_t integer = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

// One certificate as the exports see it.
class LibraryCertificate {
public:
    explicit LibraryCertificate(const Octets& der);
    ~LibraryCertificate();
    LibraryCertificate(const LibraryCertificate&) = delete;
    LibraryCertificate& operator=(const LibraryCertificate&) = delete;
    // wholeElementFault of the certificate: when not empty, split(),
    // modulus() and elementSize() call no export and report it.
    const std::string& fault() const { return fault_; }
    // Asks these items in one GetCertInfoList call (one decoding) and keeps
    // the answers for answer() and item(). An item not asked before is asked
    // when first wanted, with every item of the table in the same form.
    void ask(const std::vector<ItemQuery>& queries) const { ask(queries.data(), queries.size()); }
    // The same for count queries, and *also when given.
    void ask(const ItemQuery* queries, size_t count, const ItemQuery* also = nullptr) const;
    // What GetCertInfo gives for one item with a buffer large enough for any
    // answer; serialForm is SERIAL_FORM_RAW, _HEX_UPPER or _HEX_LOWER. The
    // view lasts as long as this certificate.
    ItemAnswer answer(int32_t item, bool utf8, uint32_t serialForm = SERIAL_FORM_HEX_UPPER) const;
    // answer() for every item of the table in its order, into answers[0]
    // to answers[itemList().size() - 1].
    void tableAnswers(bool utf8, uint32_t serialForm, ItemAnswer* answers) const;
    // The same with the value copied.
    ItemValue item(int32_t item, bool utf8, uint32_t serialForm = SERIAL_FORM_HEX_UPPER) const;
    int32_t elementSize() const;  // getcertlen; 0 when not called
    // Octets of the split, in room this certificate holds until its next split.
    struct Part {
        const uint8_t* data = nullptr;
        size_t length = 0;
        size_t size() const { return length; }
        bool empty() const { return length == 0; }
    };
    struct Split {
        int32_t result = 0;
        std::string refused;  // not called: fault()
        Part body, algorithm, signature;
    };
    Split split() const;  // CerExpand
    ItemValue modulus() const;  // GetUsrPubKey; refused as the split is
    // GetPreCertVerified at a moment YYMMDDHHMMSS, or now when empty.
    int32_t verdict(const std::string& moment) const;
    size_t size() const { return size_; }

private:
    // Octets of working room, not cleared: each export writes what it reports.
    struct Room {
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
    };
    // The answers of one GetCertInfoList call.
    struct Batch {
        std::vector<CertInfoEntry> entries;
        Room pool;
    };
    // Where an answer lies: batch and entry, or batch -1 when not asked.
    struct Place {
        int16_t batch = -1;
        int16_t entry = 0;
    };
    Place* placeOf(int32_t item, bool utf8, uint32_t serialForm) const;
    static ItemAnswer answerOf(const Batch& batch, const CertInfoEntry& entry);
    // The outputs of CerExpand, then of GetPreCertVerified: body, algorithm
    // and signature each.
    uint8_t* splitRoom(bool verdict) const;
    // What the last certificate dropped on this thread leaves for the next
    // one: its room and lists, taken over rather than made again.
    struct Leftovers;
    static Leftovers& leftovers();

    Octets padded_;  // the certificate and spare zero octets after it
    size_t size_;
    std::string fault_;
    mutable std::vector<Batch> batches_;
    // The places of the table's items (two per item, ANSI and UTF-8), then
    // those of the serial number in each form, then items outside the table.
    mutable std::vector<Place> places_;
    mutable std::vector<std::pair<uint32_t, Place>> others_;
    mutable Room splitRoom_;
    // The first batch asked the whole table in this form, entry by position.
    mutable bool tableFirst_ = false;
    mutable bool tableUtf8_ = false;
    mutable uint32_t tableSerialForm_ = 0;
};

// Every item of the table in one form, for LibraryCertificate::ask; made
// once for each form.
const std::vector<ItemQuery>& tableQueries(bool utf8, uint32_t serialForm);

// One request as the exports see it.
struct LibraryRequest {
    int32_t recordResult = 0;
    RequestRecord record;  // cleared by readRequestWithLibrary: 10 KB a certificate's reading does not need
    int32_t listResult = 0;
    std::vector<RequestEntry> entries;  // up to the terminating entry
    Octets pool;
};
// The request text (PEM armour) through RC_decodep10pemtxt and RC_decodep10pemtxtA.
void readRequestWithLibrary(const std::string& text, LibraryRequest* out);

// The value of one entry of the list, or nullptr when the list has none.
const RequestEntry* requestEntry(const LibraryRequest& request, int32_t item);

}  // namespace inspect

#endif

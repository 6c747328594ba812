// Reference model of request decoding. See request_model.h.
#include "request_model.h"

#include <algorithm>
#include <cstring>

#include "cert/name.h"
#include "ext/extensions.h"
#include "model/items.h"
#include "support/stage.h"
#include "text/text.h"

namespace refmodel {

namespace {

// Works out step by step what decoding a certificate request leaves in a caller's list, pool and
// record. decodeRequestRecord runs decodeRequestPem, which finds the header, joins the Base64
// lines and hands the decoded octets to body; decodeRequestBody enters at body directly. body
// places the key, collects subject and extension values in a Work, and publish turns those into
// entries and pool octets through a Sink. One Bounds goes with each run: once it is marked the
// functions return early and their code means nothing, so test it before the code.
const std::string HEADER_NEW = "-----BEGIN NEW CERTIFICATE REQUEST-----";
const std::string HEADER_PLAIN = "-----BEGIN CERTIFICATE REQUEST-----";

const Bytes OID_EXTENSION_REQUEST = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x0E};
const Bytes OID_EXTENSION_REQUEST_MS = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0E};

// This order decides both the list order and where each value lands in the pool. Items 39 and 116
// are absent because body has placed them by then; with these 20 and the terminator a list takes
// at most 23 slots.
const int32_t ITEM_ORDER[] = {27, 23, 24, 25, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229,
                              26, 28, 33, 59, 112, 58};

constexpr int64_t SIGNED_LIMIT = int64_t{1} << 31;

// The split's refusal as the request stage passes it on.
constexpr int32_t REQUEST_MALFORMED = certpick::inStage(CERTPICK_STAGE_REQUEST, CERTPICK_ERR_REQUEST_MALFORMED);

// The caller's list and pool as the body decoder fills them.
struct Sink {
    RequestOutcome* out;
    int32_t entries = 0;
    // Offset of the next free pool octet. Neither write nor entry moves it; the caller does,
    // because a closing zero is written but not counted.
    int64_t fill = 0;

    // All or nothing: in a pool of 70, 6 octets at 64 are written, while 7 are recorded and leave
    // the pool unchanged.
    void write(int64_t at, const uint8_t* octets, int64_t n) {
        if (at < 0 || n < 0 || at + n > static_cast<int64_t>(out->pool.size())) {
            out->bounds.mark("pool write of " + std::to_string(n) + " octets at " + std::to_string(at));
            return;
        }
        if (n > 0) std::memcpy(out->pool.data() + at, octets, static_cast<size_t>(n));
    }
    void entry(int32_t item, int64_t offset, int64_t length) {
        if (entries >= static_cast<int32_t>(out->list.size())) {
            out->bounds.mark("entry past the list");
            return;
        }
        out->list[entries] = RequestEntry{item, static_cast<int32_t>(offset), static_cast<int32_t>(length)};
        entries += 1;
    }
};

// Counts the line feed itself, so a line of two characters gives 3. A result of 0 means no feed
// among 88 octets; the longest line accepted has 87 characters before its feed.
int64_t lineLength(const View& t, int64_t p) {
    for (int64_t i = 0; i < 88; ++i)
        if (t.at(p + i) == '\n') return i + 1;
    return 0;
}

int32_t asSigned(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Scratch state of one decoding. pool points into strings and the table's offsets are positions in
// it, so strings must not be resized once pool is set. position carries on from the subject to the
// extensions.
struct Work {
    certpick::ItemTable table;
    certpick::ExtensionSummary summary;
    Bytes strings;
    certpick::StringPool pool;
    int32_t position = 0;
};

// Walks the attributes from offset s of the info, a being their claimed length, and decodes
// extension requests into work. Returns 14 for a wrong shape or a value cut short, 6 for a length
// over a limit, and 16 plus the decoder's code for a fault in the extensions.
int32_t attributes(const View& w, int64_t s, int64_t a, Work& work) {
    Bounds* b = w.bounds;
    int64_t pos = 0;
    // No attribute starts in the last five octets: with a of 20 one must begin at offset 14 or
    // earlier, and with a of 5 or less none is read.
    while (pos < a - 5) {
        if (w.at(s + pos) != 0x30) return 14;
        pos += 1 + countLenOctets(w, s + pos + 1);
        if (w.at(s + pos) != 0x06) return 14;
        const int64_t n = w.at(s + pos + 1);
        if (n > 20) return 6;
        const Bytes oid = w.slice(s + pos + 2, n);
        pos += 2 + n;
        if (w.at(s + pos) == 0x01 && w.at(s + pos + 1) == 0x01) pos += 3;
        pos += 1;  // the value set's tag, untested
        const LengthOctets setLength = decodeLen(w, s + pos);
        const int64_t size = asSigned(setLength.value);
        if (size > a) return 6;
        // A set that claims more than the info holds is taken as far as it
        // is there; when the octets run out, that is 14 after its decoding.
        const int64_t setAt = s + pos + setLength.count;
        // A set that claims 50 octets with 30 left is held as 30 and marked as cut, without a read
        // past the end.
        const int64_t setHeld = size > w.size - setAt ? w.size - setAt : size;
        const bool setCut = setHeld < size;
        const Bytes values = w.slice(setAt, setHeld < 0 ? 0 : setHeld);
        pos += setLength.count + size;
        if (b->outside) return 0;
        if (oid != OID_EXTENSION_REQUEST && oid != OID_EXTENSION_REQUEST_MS) {
            if (setCut) return 14;
            continue;
        }

        // A view of the set's copy alone, so a read past the set is recorded even where the info
        // goes on.
        const View v{values.data(), static_cast<int64_t>(values.size()), b};
        const uint8_t tag = v.at(0);
        const LengthOctets valueLength = decodeLen(v, 1);
        const int64_t claimed = asSigned(valueLength.value);
        // For a of 100, a BMPString may claim up to 100 octets and a value with another tag up to
        // 200.
        if (claimed > (tag == 0x1E ? a : 2 * a)) return 6;
        // The value as far as the set holds it, like the set itself.
        const int64_t valueAt = 1 + valueLength.count;
        const int64_t length = claimed > v.size - valueAt ? v.size - valueAt : claimed;
        if (length < 0) {
            b->mark("extension request value's length octets past its set");
            return 0;
        }
        Bytes text;
        if (tag == 0x1E) {
            const Bytes raw = v.slice(valueAt, length);
            if (b->outside) return 0;
            text.resize(static_cast<size_t>(length) + 1);
            int32_t m = 0;
            // A failed conversion is not an error here; it leaves no text, and the extension
            // decoder gets zero octets.
            if (certpick::bmpToAnsi(raw.data(), static_cast<int32_t>(length), text.data(), &m) != 0) m = 0;
            text.resize(static_cast<size_t>(m));
        } else {
            text = v.slice(valueAt, length);
            if (b->outside) return 0;
        }
        const int32_t count = static_cast<int32_t>(text.size());
        // Added after count is taken, so the cursor does not cover this zero; it keeps the data
        // pointer valid for an empty text.
        text.push_back(0);
        const int32_t r = certpick::decodeExtensions(certpick::cursorOver(text.data(), count), &work.table, &work.pool,
                                                     &work.position, &work.summary);
        if (r != 0) return 16 + r;
        // Tested last, so a fault the decoder finds in the octets present wins over the report
        // that some are missing.
        if (length < claimed || setCut) return 14;
    }
    return 0;
}

// Converts each collected value by its string tag and appends it at the sink's fill, with an
// entry. Returns 128 plus the converter's code when utf8ToAnsi refuses a value, otherwise 0.
int32_t publish(const Work& work, Sink& sink) {
    for (int32_t item : ITEM_ORDER) {
        const certpick::ItemEntry& e = work.table.slots[item];
        if (e.length <= 0) continue;
        const uint8_t* value = work.strings.data() + e.offset;
        if (e.tag == 12 || e.tag == 20) {
            const int64_t room = static_cast<int64_t>(sink.out->pool.size()) - sink.fill;
            Bytes converted(static_cast<size_t>(room > 0 ? room : 0) + 1);
            int32_t length = static_cast<int32_t>(room);
            const int32_t r = certpick::utf8ToAnsi(value, e.length, converted.data(), &length);
            if (r != 0) return 128 + r;
            sink.write(sink.fill, converted.data(), int64_t{length} + 1);  // the text and its zero
            sink.entry(item, sink.fill, length);
            // The zero is not counted, so the next value overwrites it. With fill at 64, a text of
            // 5 puts 6 octets at 64 to 69 and the next value starts at 69.
            sink.fill += length;
        } else if (e.tag == 30) {
            Bytes converted(static_cast<size_t>(e.length) + 1);
            int32_t m = 0;
            if (certpick::bmpToAnsi(value, e.length, converted.data(), &m) != 0) m = 0;
            sink.write(sink.fill, converted.data(), m);
            sink.entry(item, sink.fill, m);
            sink.fill += m;
        } else {
            sink.write(sink.fill, value, e.length);
            sink.entry(item, sink.fill, e.length);
            sink.fill += e.length;
        }
        if (sink.out->bounds.outside) return 0;
    }
    if (sink.entries >= static_cast<int32_t>(sink.out->list.size())) {
        sink.out->bounds.mark("terminator past the list");
        return 0;
    }
    // The terminator's offset stays as the caller prefilled it.
    sink.out->list[sink.entries].item = 0;
    sink.out->list[sink.entries].length = 0;
    return 0;
}

// Checks the outer frame of the request, then walks a copy of its info: version, subject, key,
// attributes. Faults in the frame give REQUEST_MALFORMED, those in the walk 14, 6 or a decoder's
// code plus an offset.
int32_t body(const Bytes& der, RequestOutcome& out) {
    Bounds* b = &out.bounds;
    const View d{der.data(), static_cast<int64_t>(der.size()), b};
    Sink sink{&out};

    const int64_t total = getcertlen(d, 0);
    if (total < 0 || total >= SIGNED_LIMIT) b->mark("request size beyond 32 bits");

    // splitRequest
    if (d.at(0) != 0x30) return REQUEST_MALFORMED;
    const int64_t infoAt = 1 + countLenOctets(d, 1);
    const int64_t infoSize = getcertlen(d, infoAt);
    if (infoSize > total) b->mark("request info larger than the working copy");
    Bytes copy = d.slice(infoAt, infoSize);
    if (b->outside) return 0;
    const int64_t p = infoAt + infoSize;
    // With ten octets or fewer left after the info, the signature part is not looked at. For a
    // total of 300 it is tested when the info ends at 289, but not at 290.
    if (!(p >= total - 10)) {
        if (d.at(p) != 0x30) return REQUEST_MALFORMED;
        // Steps over two headers and the algorithm's identifier. For 30 0D 06 09 and nine octets q
        // is p + 13; a NULL there (05 00) moves it to p + 15, the BIT STRING.
        int64_t q = p + 4 + d.at(p + 3);
        if (d.at(q) == 0x05 && d.at(q + 1) == 0x00) q += 2;
        if (!(q >= total - 10) && d.at(q) != 0x03) return REQUEST_MALFORMED;
    }
    if (b->outside) return 0;

    Work work;
    certpick::clearItemTable(&work.table);
    std::memset(&work.summary, 0, sizeof(work.summary));
    // The StringPool has the request's size; nothing the walk appends can
    // pass the info's size, so a larger pool is never filled further.
    work.strings.assign(static_cast<size_t>(total < infoSize + 64 ? total : infoSize + 64), 0);
    work.pool = certpick::StringPool{work.strings.data(), static_cast<int32_t>(work.strings.size())};

    const View w{copy.data(), infoSize, b};
    if (w.at(0) != 0x30) return 14;
    int64_t pos = 1 + countLenOctets(w, 1);
    if (w.at(pos) != 0x02 || w.at(pos + 1) != 0x01) return 14;
    pos += 3;
    if (w.at(pos) != 0x30) return 14;
    const LengthOctets subject = decodeLen(w, pos + 1);
    const int64_t nameAt = pos + 1 + subject.count;
    if (subject.value >= SIGNED_LIMIT || nameAt > infoSize)
        b->mark("subject's length octets past the request info");
    if (b->outside) return 0;
    // A subject that claims more than the info holds is decoded as far as it
    // is there, as the certificate path reads a name: the name decoder's
    // code for a fault inside, 14 when it reads well up to the end.
    const int64_t held = nameAt + subject.value > infoSize ? infoSize - nameAt : subject.value;
    int32_t r = certpick::decodeName(certpick::cursorOver(copy.data() + nameAt, static_cast<int32_t>(held)),
                                     &work.table, &work.pool, &work.position, 0);
    if (r != 0) return 32 + r;
    if (held < subject.value) return 14;
    pos = nameAt + subject.value;

    if (w.at(pos) != 0x30) return 14;
    pos += 1 + countLenOctets(w, pos + 1);
    if (w.at(pos) != 0x30) return 14;
    pos += getcertlen(w, pos);
    if (w.at(pos) != 0x03) return 14;
    const LengthOctets keyLength = decodeLen(w, pos + 1);
    const int64_t keyAt = pos + 1 + keyLength.count;
    const int64_t afterKey = keyAt + keyLength.value;
    int64_t k = keyAt;
    int64_t length = keyLength.value;
    // Drops the unused-bits octet and further leading zeros, so 00 30 0D gives a key that starts
    // at 30. The bounds test is what ends the loop past the end, where each read gives 0 again.
    while (!b->outside && w.at(k) == 0x00) {
        ++k;
        --length;
    }
    const Bytes key = w.slice(k, length);
    if (b->outside) return 0;
    // The key takes offset 0 and the first entry, so it must be placed before the values that are
    // appended at fill.
    sink.write(0, key.data(), length);
    sink.entry(39, 0, length);
    sink.fill = length;
    if (b->outside) return 0;

    if (afterKey < infoSize && w.at(afterKey) == 0xA0) {
        const LengthOctets attributesLength = decodeLen(w, afterKey + 1);
        const int64_t a = asSigned(attributesLength.value);
        // A length of 0x80000000 or more is negative as a signed number and is treated like an
        // empty set of attributes.
        if (a > 0) {
            r = attributes(w, afterKey + 1 + attributesLength.count, a, work);
            if (r != 0) return r;
            if (b->outside) return 0;
        }
    }
    if (work.summary.otherNameValueLength > 0) {
        const int64_t n = work.summary.otherNameValueLength;
        if (n > static_cast<int64_t>(sizeof(work.summary.otherNameValue))) {
            b->mark("other-name value longer than its field");
            return 0;
        }
        sink.write(sink.fill, work.summary.otherNameValue, n);
        sink.entry(116, sink.fill, n);
        sink.fill += n;
        if (b->outside) return 0;
    }
    return publish(work, sink);
}

}  // namespace

RequestOutcome decodeRequestBody(const Bytes& der, const std::vector<RequestEntry>& list,
                                 const Bytes& pool) {
    RequestOutcome out;
    out.list = list;
    out.pool = pool;
    out.code = body(der, out);
    return out;
}

RequestOutcome decodeRequestPem(const Bytes& text, int32_t textLength,
                                const std::vector<RequestEntry>& list, const Bytes& pool) {
    RequestOutcome out;
    out.list = list;
    out.pool = pool;
    // The text ends at its first NUL: nothing after it is the caller's text.
    Bytes characters(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
    characters.push_back(0);
    const View t{characters.data(), static_cast<int64_t>(characters.size()), &out.bounds};

    const std::string string(reinterpret_cast<const char*>(characters.data()));
    if (textLength < static_cast<int32_t>(string.size())) {
        out.bounds.mark("text length below the text's own");
        return out;
    }
    size_t header = string.find(HEADER_NEW);
    // The plain header is looked for only when the other is nowhere in the text, so a NEW block
    // wins even if it comes second.
    if (header == std::string::npos) header = string.find(HEADER_PLAIN);
    if (header == std::string::npos) {
        out.code = 5;
        return out;
    }

    // If the header line has no feed within 88 octets, pos stays on the header's own dash. The
    // loop then gathers nothing, and decodeBase64 records a text that is too short.
    int64_t pos = static_cast<int64_t>(header) + lineLength(t, static_cast<int64_t>(header));
    Bytes gathered;
    gathered.reserve(characters.size());
    // A dash at the start of a line ends the body, whatever follows it. A text without one is read
    // past its NUL, which the view records.
    while (!out.bounds.outside && t.at(pos) != '-') {
        const int64_t n = lineLength(t, pos);
        if (n == 0) {
            out.bounds.mark("a body line without a line feed within 88 characters");
            break;
        }
        for (int64_t i = 0; i < n - 1; ++i) {
            const uint8_t c = t.at(pos + i);
            if (c != '\r') gathered.push_back(c);
        }
        pos += n;
    }
    if (out.bounds.outside) return out;
    if (static_cast<int64_t>(gathered.size()) > textLength) {
        out.bounds.mark("gathered text longer than the work buffer");
        return out;
    }
    // The work buffers, and the decoder's capacity, are as large as the text
    // up to its NUL.
    const Encoded der =
        decodeBase64(View{gathered.data(), static_cast<int64_t>(gathered.size()), &out.bounds},
                     static_cast<int32_t>(gathered.size()), static_cast<int32_t>(string.size()));
    if (out.bounds.outside) return out;
    if (der.code != 0) {
        out.code = der.code;
        return out;
    }
    out.code = body(der.out, out);
    return out;
}

// Runs the list form with a list and pool of its own and copies each value to its fixed place. The
// record stays all zero when decoding fails.
RecordOutcome decodeRequestRecord(const Bytes& text, int32_t textLength) {
    RecordOutcome out;
    out.record.assign(sizeof(RequestRecord), 0);
    if (textLength < 0) {
        out.bounds.mark("negative text length");
        return out;
    }
    const std::vector<RequestEntry> list(256, RequestEntry{0, 0, 0});
    // The pool is as large as the text up to its NUL, within textLength.
    const int64_t read = std::find(text.begin(), text.end(), uint8_t{0}) - text.begin();
    const int64_t poolSize = read < textLength ? read : textLength;
    const RequestOutcome pem = decodeRequestPem(text, textLength, list, Bytes(static_cast<size_t>(poolSize), 0));
    out.bounds = pem.bounds;
    out.code = pem.code;
    if (out.bounds.outside || out.code != 0) return out;

    for (size_t i = 0; i < pem.list.size() && pem.list[i].item != 0; ++i) {
        const RequestEntry& e = pem.list[i];
        const View pool{pem.pool.data(), static_cast<int64_t>(pem.pool.size()), &out.bounds};
        const Bytes value = pool.slice(e.offset, e.length);
        if (out.bounds.outside) return out;
        size_t field = 0;
        size_t size = 256;
        bool text = true;
        switch (e.item) {
            // The two binary values are followed by their length instead of a zero: 1024 octets
            // from 0 with the length at 1024, and 256 octets from 2820 with the length at 3076.
            case 39: field = 0; size = 1024; text = false; break;
            case 116: field = 2820; size = 256; text = false; break;
            case 23: field = 1028; break;
            case 24: field = 1284; break;
            case 25: field = 1540; break;
            case 26: field = 1796; break;
            case 27: field = 2052; break;
            case 28: field = 2308; break;
            case 33: field = 2564; break;
            case 58: field = 3080; size = 4096; break;
            case 59: field = 7176; break;
            case 112: field = 7432; break;
            default:
                // Ten fields of 256 octets in item order: 223 lies at 7688 + 3 * 256 = 8456.
                if (e.item >= 220 && e.item <= 229) {
                    field = 7688 + 256 * static_cast<size_t>(e.item - 220);
                    break;
                }
                continue;
        }
        // A text needs one octet for its zero, so a 256-octet field takes at most 255 octets of
        // it, while item 116 can use all 256.
        if (value.size() + (text ? 1 : 0) > size) {
            out.bounds.mark("value of item " + std::to_string(e.item) + " longer than its field");
            return out;
        }
        if (!value.empty()) std::memcpy(out.record.data() + field, value.data(), value.size());
        if (text) out.record[field + value.size()] = 0;
        if (e.item == 39 || e.item == 116) {
            const int32_t n = static_cast<int32_t>(value.size());
            std::memcpy(out.record.data() + (e.item == 39 ? 1024 : 3076), &n, 4);
        }
    }
    return out;
}

}  // namespace refmodel

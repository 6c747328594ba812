// Reference models of the element primitives, Base64, the certificate split
// and the certificate services. See der_model.h.
#include "der_model.h"

#include <cctype>
#include <cstring>

#include "base64_text.h"
#include "certpick.h"

namespace refmodel {

namespace {

// Recomputes by position what the library reports for DER elements, Base64 text, certificate
// splits and two certificate services. A View answers zero outside its octets and marks the shared
// Bounds; the mark stays set, so a caller runs a model first and tests outside before trusting the
// result. decodeLen carries getcertlen, getTVL and cerExpand, while the service models call the
// real GetCertInfo and then judge its output or split the certificate themselves. A lack of room
// is no mark: the encoders and decodeBase64 return code 2 with the capacity as length. Offsets are
// kept in 64 bits, so sums of lengths do not wrap.
constexpr int64_t SIGNED_LIMIT = int64_t{1} << 31;

}  // namespace

uint8_t View::outsideAt(int64_t i) const {
    // Once a reason is held, mark would drop a later one, so the message is not even built.
    if (!bounds->outside) bounds->mark("read at offset " + std::to_string(i) + " of " + std::to_string(size));
    return 0;
}

Bytes View::slice(int64_t i, int64_t n) const {
    Bytes out;
    if (n < 0) {
        bounds->mark("negative copy length");
        return out;
    }
    // Probing the last octet covers the whole range, because callers pass offsets of zero or more.
    if (n > 0) at(i + n - 1);  // records a copy that runs past the end
    // An earlier mark on the same Bounds also leaves the copy empty, which keeps data + i from
    // being formed for a range outside the input.
    if (bounds->outside) return out;
    out.assign(data + i, data + i + n);
    return out;
}

// Counts the marker octet too. Values such as 0x80, 0x83 or 0x85 fall to the default and are taken
// as one-octet lengths.
int32_t countLenOctets(const View& v, int64_t i) {
    switch (v.at(i)) {
        case 0x81: return 2;
        case 0x82: return 3;
        case 0x84: return 5;
        default: return 1;
    }
}

// The octets 82 01 0A give count 3 and value 266. A lone 0x83 gives count 1 and value 131.
LengthOctets decodeLen(const View& v, int64_t i) {
    const int32_t count = countLenOctets(v, i);
    if (count == 1) return {1, v.at(i)};
    int64_t value = 0;
    for (int32_t k = 1; k < count; ++k) value = (value << 8) | v.at(i + k);
    return {count, value};
}

// Offset i is the tag, so the length starts one further on: 30 82 01 0A gives 1 + 3 + 266 = 270.
// The content is not read, so the result may exceed the view without a mark.
int64_t getcertlen(const View& v, int64_t i) {
    const LengthOctets len = decodeLen(v, i + 1);
    return 1 + len.count + len.value;
}

TVL getTVL(const View& e) {
    TVL r;
    // This test comes before the tag is looked at, so an empty element of any tag has size 2 and
    // no value.
    if (e.at(1) == 0x00) {
        r.valueLength = 0;
        r.elementSize = 2;
        return r;
    }
    const LengthOctets len = decodeLen(e, 1);
    // The four-octet form reaches 4294967295, while both results are signed 32-bit fields. From
    // 2^31 on the casts below would not keep the value.
    if (len.value >= SIGNED_LIMIT) e.bounds->mark("length beyond a signed 32-bit length");
    const int64_t header = 1 + len.count;
    const uint8_t tag = e.at(0);
    if (len.value == 0 && (tag == 0x02 || tag == 0x03))
        e.bounds->mark("long-form empty INTEGER or BIT STRING");  // the zero test has no octet
    // One leading zero is dropped, the sign octet of an INTEGER or the unused-bits octet of a BIT
    // STRING. 02 03 00 C1 05 gives the value C1 05 with valueLength 2; a second zero would stay.
    if ((tag == 0x02 || tag == 0x03) && len.value > 0 && e.at(header) == 0x00) {
        r.valueLength = static_cast<int32_t>(len.value - 1);
        r.value = e.slice(header + 1, len.value - 1);
    } else {
        r.valueLength = static_cast<int32_t>(len.value);
        r.value = e.slice(header, len.value);
    }
    // Counts a dropped zero too, so that stepping by elementSize still lands on the next element
    // (5 in the example above, not 4).
    r.elementSize = static_cast<int32_t>(header + len.value);
    return r;
}

namespace {

// Tag plus length octets. n has to include the padding octet: 127 content octets with a pad make
// 128 and need a header of 3. The 0x83 form is not used, so no size is 5.
int32_t headerSizeFor(int32_t n) {
    if (n < 128) return 2;
    if (n < 256) return 3;
    if (n < 65536) return 4;
    return 6;
}

}  // namespace

Encoded encodeTVL(int32_t tag, bool hasValue, const Bytes& value, int32_t valueLength,
                  int32_t capacity) {
    Encoded r;
    // Only the low octet counts, also for the padding rule below: tag 0x102 is encoded as 0x02.
    const uint8_t t = static_cast<uint8_t>(tag & 0xFF);
    if (!hasValue || valueLength == 0) {
        // The two octets need room like any other encoding.
        if (capacity < 2) {
            r.code = 2;
            r.length = capacity;
            return r;
        }
        r.out = {t, 0x00};
        r.length = 2;
        return r;
    }
    // The counterpart of the zero that getTVL drops. A BIT STRING gets it whatever its value; an
    // INTEGER only when its top bit would make it negative. With hasValue true and a nonzero
    // valueLength, value must hold at least valueLength octets.
    const bool pad = t == 0x03 || (t == 0x02 && value.at(0) >= 0x80);
    const int64_t n = int64_t{valueLength} + (pad ? 1 : 0);
    const int32_t h = headerSizeFor(static_cast<int32_t>(n));
    // Checked before the first octet goes out, so a refused encoding leaves out empty.
    if (h + n > capacity) {
        r.code = 2;
        r.length = capacity;
        return r;
    }
    r.out.push_back(t);
    if (n < 128) {
        r.out.push_back(static_cast<uint8_t>(n));
    } else if (n < 256) {
        r.out.push_back(0x81);
        r.out.push_back(static_cast<uint8_t>(n));
    } else if (n < 65536) {
        r.out.push_back(0x82);
        r.out.push_back(static_cast<uint8_t>(n >> 8));
        r.out.push_back(static_cast<uint8_t>(n));
    } else {
        r.out.push_back(0x84);
        // The most significant octet goes first: 65536 becomes 84 00 01 00 00.
        for (int s = 24; s >= 0; s -= 8) r.out.push_back(static_cast<uint8_t>(n >> s));
    }
    if (pad) r.out.push_back(0x00);
    r.out.insert(r.out.end(), value.begin(), value.begin() + valueLength);
    r.length = static_cast<int32_t>(r.out.size());
    return r;
}

Encoded encodeBase64(const Bytes& in, int32_t capacity) {
    Encoded r;
    const int64_t n = static_cast<int64_t>(in.size());
    const int64_t required = 4 * (n / 3) + (n % 3 != 0 ? 4 : 0);
    if (capacity < required) {
        r.code = 2;
        r.length = capacity;
        return r;
    }
    const std::string text = fixture::encodeBase64Text(in);
    r.out.assign(text.begin(), text.end());
    r.length = static_cast<int32_t>(r.out.size());
    return r;
}

Encoded decodeBase64(const View& text, int32_t n, int32_t capacity) {
    Encoded r;
    const int64_t required = 3 * (int64_t{n} / 4) + (n % 4 != 0 ? 3 : 0);
    if (capacity < required) {
        r.code = 2;
        r.length = capacity;
        return r;
    }
    if (n < 4 || n % 4 != 0) {
        text.bounds->mark("Base64 text of " + std::to_string(n) + " characters");
        return r;
    }
    for (int64_t g = 0; g < n; g += 4) {
        // Every group gives three octets but the last, which gives one or
        // two when it ends in "==" or "=".
        int count = 4;
        if (g == n - 4) {
            if (text.at(n - 2) == '=') count = 2;
            else if (text.at(n - 1) == '=') count = 3;
        }
        int s[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k) {
            s[k] = fixture::base64Sextet(text.at(g + k));
            if (s[k] < 0) {
                r.code = 12;
                r.length = capacity;
                return r;
            }
        }
        r.out.push_back(static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4)));
        if (count >= 3) r.out.push_back(static_cast<uint8_t>((s[1] << 4) | (s[2] >> 2)));
        if (count == 4) r.out.push_back(static_cast<uint8_t>((s[2] << 6) | s[3]));
    }
    r.length = static_cast<int32_t>(r.out.size());
    return r;
}

// The split reads inside the element the outer header states, unless that
// header states no size a buffer holds (the indefinite form, or a size
// beyond a signed 32-bit length): each part then has only its own length.
// A part whose octets run past the element ends the split with 11, the
// parts before it written.
Split cerExpand(const View& c) {
    Split r;
    r.code = 11;
    if (c.at(0) != 0x30 || c.at(1) > 0x84) return r;
    const int64_t stated = getcertlen(c, 0);
    const int64_t element = c.at(1) == 0x80 || stated >= SIGNED_LIMIT ? INT64_MAX : stated;
    int64_t pos = 1 + countLenOctets(c, 1);
    if (pos >= element || c.at(pos) != 0x30) return r;
    if (pos + 1 + countLenOctets(c, pos + 1) > element) return r;
    const LengthOctets body = decodeLen(c, pos + 1);
    if (body.value >= SIGNED_LIMIT) c.bounds->mark("body length beyond 32 bits");
    if (pos + 1 + body.count + body.value > element) return r;
    r.body = c.slice(pos, 1 + body.count + body.value);
    r.bodyWritten = true;
    pos += 1 + body.count + body.value;
    if (pos >= element || c.at(pos) != 0x30 || pos + 4 > element) return r;
    const int64_t algorithmLength = c.at(pos + 1);
    const int64_t oidLength = c.at(pos + 3);
    if (pos + 4 + oidLength > element || pos + 2 + algorithmLength > element) return r;
    r.algorithm = c.slice(pos + 4, oidLength);
    r.algorithmWritten = true;
    pos += 2 + algorithmLength;
    if (pos + 1 >= element || pos + 1 + countLenOctets(c, pos + 1) > element) return r;
    const LengthOctets sig = decodeLen(c, pos + 1);
    if (sig.value >= SIGNED_LIMIT) c.bounds->mark("signature length beyond 32 bits");
    const int64_t content = pos + 1 + sig.count;
    if (content + sig.value > element) return r;
    int64_t dropped = 0;
    if (c.at(content) == 0x00) {
        while (dropped < sig.value && c.at(content + dropped) == 0x00) ++dropped;
        if (dropped >= sig.value) c.bounds->mark("signature of zero octets only");
    }
    r.signature = c.slice(content + dropped, sig.value - dropped);
    r.signatureWritten = true;
    r.code = 0;
    return r;
}

Modulus getUsrPubKey(const Bytes& cert, Bounds* bounds) {
    Modulus r;
    const View v{cert.data(), static_cast<int64_t>(cert.size()), bounds};
    const int64_t certLength = getcertlen(v, 0);
    // GetCertInfo below is told certLength, so a length beyond the vector has to stop here, before
    // the library reads.
    if (certLength > static_cast<int64_t>(cert.size()) || certLength < 0) {
        bounds->mark("certificate length beyond the octets given");
        return r;
    }
    uint8_t first[1024];
    int32_t integer = 0;
    int32_t length = 1024;
    r.code = GetCertInfo(static_cast<int32_t>(certLength), cert.data(), ITEM_USER_PUBLIC_KEY,
                         &integer, &length, first);
    if (r.code != 0) return r;
    // A key that is not a SEQUENCE (an elliptic-curve point, a DSA INTEGER,
    // an empty key) is not an RSA key: what is reported then is the
    // library's choice.
    if (first[0] != 0x30) {
        bounds->mark("key not a SEQUENCE");
        return r;
    }
    // The query zero-fills its whole capacity: all 1024 octets are defined.
    const TVL content = getTVL(View{first, 1024, bounds});
    if (bounds->outside) return r;
    if (content.valueLength > 1024) {
        bounds->mark("key content larger than the second work buffer");
        return r;
    }
    if (content.value.empty() || content.value[0] != 0x02) {
        bounds->mark("key SEQUENCE not beginning with an INTEGER");
        return r;
    }
    // Only the octets the first read wrote are defined in the second buffer.
    const TVL modulus = getTVL(View{content.value.data(), content.valueLength, bounds});
    if (bounds->outside) return r;
    r.written = true;
    r.modulus = modulus.value;
    return r;
}

namespace {

// GetCertInfo for a date item into a 100-octet buffer, ended with a zero at
// the reported length.
int32_t fetchDate(const Bytes& cert, int32_t certLength, uint32_t item, std::string* text) {
    // One octet more than the length offered, so that the closing zero fits when all 100 are used.
    uint8_t buffer[101] = {};
    int32_t integer = 0;
    int32_t length = 100;
    const int32_t code = GetCertInfo(certLength, cert.data(), item, &integer, &length, buffer);
    if (code != 0) return code;
    if (length >= 0 && length <= 100) buffer[length] = 0;
    *text = std::string(reinterpret_cast<const char*>(buffer), length < 0 ? 0 : length);
    return 0;
}

}  // namespace

namespace {

// Characters after the fourteenth are ignored, so a date may carry a suffix.
bool fourteenDigits(const std::string& text) {
    if (text.size() < 14) return false;
    for (size_t i = 0; i < 14; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

Verified getPreCertVerified(const Bytes& cert, int32_t certLength, const std::string& moment,
                            Bounds* bounds) {
    Verified r;
    std::string start;
    std::string end;
    r.code = fetchDate(cert, certLength, ITEM_NOT_BEFORE, &start);
    if (r.code != 0) return r;
    r.code = fetchDate(cert, certLength, ITEM_NOT_AFTER, &end);
    if (r.code != 0) return r;
    // The moment gets its century as a UTCTime does; the dates carry theirs
    // in their first fourteen characters. Anything but digits there: 13.
    const std::string full =
        moment.size() == 12 ? std::string(moment[0] >= '5' ? "19" : "20") + moment : std::string();
    if (!fourteenDigits(start) || !fourteenDigits(end) || !fourteenDigits(full)) {
        r.code = 13;
        return r;
    }
    // With fourteen digits on each side, text order is time order. Both ends count as valid.
    if (full < start.substr(0, 14) || full > end.substr(0, 14)) {
        r.code = 13;
        return r;
    }
    r.split = cerExpand(View{cert.data(), static_cast<int64_t>(cert.size()), bounds});
    // The offset of 64 sets a split failure apart from a GetCertInfo code: 11 becomes 75.
    r.code = r.split.code == 0 ? 0 : 64 + r.split.code;
    return r;
}

}  // namespace refmodel

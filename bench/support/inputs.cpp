/*
 * Loads the certificates and requests the benchmarks run on and records where the parts of each
 * certificate lie. Roots are picked from the CA bundle by commonName, leaves and requests are read
 * from files under the source directory. Each certificate then goes through a small DER walk that
 * notes the offsets of the signed body, the extensions and their values, and counts the DNS names.
 * An input that is absent or does not parse is left out without a message, so callers must be
 * ready for a shorter or empty list.
 */
#include "inputs.h"

#include <cstring>

#include "ca_bundle.h"
#include "data_files.h"

namespace bench {
namespace {

// One DER element header: tag, header size and content length (definite
// lengths of up to four octets); false when it does not fit `left`.
struct Header {
    uint8_t tag;
    size_t size;
    size_t length;
};

// Reads the header at p and checks that header and content both fit `left`, so a caller may step
// over the element after a true result. The tag is taken as a single octet. On false, the header's
// size and length are not set.
bool readHeader(const uint8_t* p, size_t left, Header* h) {
    if (left < 2) return false;
    h->tag = p[0];
    size_t length = p[1];
    size_t size = 2;
    // In the long form the low seven bits count the length octets that follow: 82 01 0A gives n =
    // 2, length 266 and size 4. A count of 0 would be the indefinite form, which DER does not
    // allow.
    if (length & 0x80) {
        const size_t n = length & 0x7F;
        if (n == 0 || n > 4 || left < 2 + n) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = (length << 8) | p[2 + i];
        size += n;
    }
    // At this point `size` is at most `left`, so the subtraction cannot wrap, whereas adding size
    // and length might where size_t has 32 bits.
    if (length > left - size) return false;
    h->size = size;
    h->length = length;
    return true;
}

// Fills body, extensions, extension values and the DNS name count.
bool describe(CertificateInput& in) {
    // All offsets are counted from the start of the certificate. On false, `in` may be partly
    // filled, so the callers drop it.
    const uint8_t* d = in.der.data();
    Header cert, tbs;
    if (!readHeader(d, in.der.size(), &cert)) return false;
    size_t at = cert.size;
    if (!readHeader(d + at, cert.length, &tbs)) return false;
    // The span includes the body's own header, as the signature covers it: with two headers of 4
    // octets and a content of 1000, it is offset 4 and length 1004.
    in.body = Span{at, tbs.size + tbs.length};
    const size_t end = at + tbs.size + tbs.length;
    at += tbs.size;
    while (at < end) {
        Header e;
        if (!readHeader(d + at, end - at, &e)) return false;
        // The extensions sit in the explicit context tag 3, so a sequence header lies inside it
        // and has to be read before the first extension.
        if (e.tag == 0xA3) {
            Header list;
            if (!readHeader(d + at + e.size, e.length, &list)) return false;
            size_t x = at + e.size + list.size;
            in.extensions = Span{x, list.length};
            const size_t xend = x + list.length;
            while (x < xend) {
                Header ext, id;
                if (!readHeader(d + x, xend - x, &ext)) return false;
                size_t y = x + ext.size;
                if (!readHeader(d + y, ext.length, &id)) return false;
                const bool san = id.length == 3 && std::memcmp(d + y + id.size, "\x55\x1D\x11", 3) == 0;
                y += id.size + id.length;
                Header field;
                if (!readHeader(d + y, x + ext.size + ext.length - y, &field)) return false;
                // The critical flag is a boolean that DER leaves out when false. If present it is
                // stepped over, so `field` ends up as the octet string with the value.
                if (field.tag == 0x01) {
                    y += field.size + field.length;
                    if (!readHeader(d + y, x + ext.size + ext.length - y, &field)) return false;
                }
                in.extensionValues.push_back(Span{y + field.size, field.length});
                if (san) {
                    Header names;
                    size_t z = y + field.size;
                    if (!readHeader(d + z, field.length, &names)) return false;
                    const size_t zend = z + names.size + names.length;
                    z += names.size;
                    while (z < zend) {
                        Header name;
                        if (!readHeader(d + z, zend - z, &name)) return false;
                        // Context tag 2 marks a dNSName; other kinds of name are passed over
                        // uncounted.
                        if (name.tag == 0x82) ++in.dnsNames;
                        z += name.size + name.length;
                    }
                }
                x += ext.size + ext.length;
            }
        }
        at += e.size + e.length;
    }
    return true;
}

// The bundle certificate whose subject or issuer has this commonName.
Bytes rootNamed(const std::vector<fixture::Bytes>& bundle, const std::string& commonName) {
    for (const fixture::Bytes& der : bundle) {
        // Searches the raw octets for the commonName identifier 55 04 03, then skips the string's
        // tag, which may be of any type, and compares its length and text. Checking the length
        // octet keeps a longer name that merely starts alike from matching. The bound is written
        // as a sum so that a short certificate cannot make it wrap.
        for (size_t i = 0; i + 5 + commonName.size() <= der.size(); ++i) {
            if (der[i] == 0x55 && der[i + 1] == 0x04 && der[i + 2] == 0x03 &&
                der[i + 4] == commonName.size() &&
                std::memcmp(der.data() + i + 5, commonName.data(), commonName.size()) == 0) {
                return der;
            }
        }
    }
    return {};
}

}  // namespace

std::string readWholeFile(const std::string& path) {
    std::string text = fixture::readFileText(path);
#ifdef _WIN32
    // A Windows build tries the same path on drive Z: when the first read yields nothing.
    if (text.empty()) text = fixture::readFileText("Z:" + path);
#endif
    return text;
}

std::vector<CertificateInput> certificateInputs() {
    std::vector<CertificateInput> out;
    const std::vector<fixture::Bytes> bundle = fixture::caBundleCertificates();
    const struct {
        const char* label;
        const char* commonName;
    } roots[] = {
        {"root EC P-384", "ISRG Root X2"},
        {"root RSA-2048", "DigiCert Global Root CA"},
        {"root RSA-4096", "ISRG Root X1"},
        {"root 8 extensions", "ACCVRAIZ1"},
    };
    for (const auto& r : roots) {
        CertificateInput in{r.label, rootNamed(bundle, r.commonName), false, 0, {}, {}, {}};
        // The emptiness test comes first because rootNamed returns no octets for a name it does
        // not find.
        if (!in.der.empty() && describe(in)) out.push_back(in);
    }
    const struct {
        const char* label;
        const char* file;
    } leaves[] = {
        {"TLS leaf", "tls_leaf.der"},
        {"leaf 50 names", "leaf_50_names.der"},
        {"leaf 200 names", "leaf_200_names.der"},
        {"leaf 600 names", "leaf_600_names.der"},
    };
    for (const auto& l : leaves) {
        const std::string content = readWholeFile(std::string(CERTPICK_SOURCE_DIR) + "/bench/data/" + l.file);
        // The `true` marks a leaf, which is what selects an input for the growth fit of the query
        // benchmark.
        CertificateInput in{l.label, Bytes(content.begin(), content.end()), true, 0, {}, {}, {}};
        if (!in.der.empty() && describe(in)) out.push_back(in);
    }
    return out;
}

std::vector<RequestInput> requestInputs() {
    std::vector<RequestInput> out;
    const char* files[] = {"ec_san.pem", "printable_cn.pem", "rsa_upn.pem", "rsa_subject.pem"};
    for (const char* file : files) {
        const std::string text = readWholeFile(std::string(CERTPICK_SOURCE_DIR) + "/tests/data/request/" + file);
        if (!text.empty()) out.push_back(RequestInput{file, text});
    }
    return out;
}

}  // namespace bench

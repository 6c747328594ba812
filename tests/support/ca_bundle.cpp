/*
 * Locates the CA bundle, strips its PEM armour and turns the Base64 text into DER octets. The path
 * lookup feeds the line reader, whose texts pass through the test decoder and on to the search by
 * size. A bundle that does not open gives empty results all the way up, and the file is read anew
 * on each call for texts or certificates.
 */
#include "ca_bundle.h"

#include <cstdio>
#include <cstdlib>

#include "base64_text.h"

namespace fixture {

namespace {

#ifdef _WIN32
// Wine reaches the host's files through drive Z:.
std::string caBundleDosPath() {
    std::string path = std::string("Z:") + CERTPICK_CA_BUNDLE;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}
#endif

bool opens(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

const char* caBundlePath() {
    if (opens(CERTPICK_CA_BUNDLE)) return CERTPICK_CA_BUNDLE;
#ifdef _WIN32
    // Static, so that the pointer from c_str() stays valid after the return.
    static const std::string dosPath = caBundleDosPath();
    if (opens(dosPath.c_str())) return dosPath.c_str();
#endif
    return nullptr;
}

std::vector<std::string> caBundleTexts() {
    std::vector<std::string> texts;
    const char* path = caBundlePath();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return texts;
    std::string line, text;
    bool inside = false;
    // End of file also closes a line, so a last END line without a line end still counts.
    for (int ch = std::fgetc(f);; ch = std::fgetc(f)) {
        if (ch != EOF && ch != '\n') {
            if (ch != '\r') line += static_cast<char>(ch);
            continue;
        }
        if (line == "-----BEGIN CERTIFICATE-----") {
            inside = true;
            text.clear();
        } else if (line == "-----END CERTIFICATE-----" && inside) {
            inside = false;
            texts.push_back(text);
        } else if (inside) {
            text += line;
        }
        line.clear();
        if (ch == EOF) break;
    }
    std::fclose(f);
    return texts;
}

std::vector<Bytes> caBundleCertificates() {
    std::vector<Bytes> certs;
    for (const std::string& text : caBundleTexts()) certs.push_back(decodeBase64Text(text));
    return certs;
}

Bytes caBundleCertificateNear(size_t octets) {
    Bytes best;
    // Signed, because a size_t difference would wrap for a certificate smaller than wanted.
    const long wanted = static_cast<long>(octets);
    for (const Bytes& der : caBundleCertificates()) {
        if (best.empty() || std::labs(static_cast<long>(der.size()) - wanted) <
                                std::labs(static_cast<long>(best.size()) - wanted)) {
            best = der;
        }
    }
    return best;
}

}  // namespace fixture

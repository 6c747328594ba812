#include "input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "certpick.h"
#include "der_walk.h"
#include "library.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace inspect {

namespace {

Input failed(const std::string& path, const std::string& why) {
    Input in;
    in.source = path;
    in.failure = why;
    return in;
}

bool readStream(std::FILE* f, std::string* contents) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) contents->append(chunk, n);
    return !std::ferror(f);
}

// The request exports read PEM armour: the DER is armoured afresh with
// lines of 64 characters, whatever the input's own line form.
std::string requestArmour(const Octets& der) {
    std::string base64(4 * (der.size() / 3) + 8, '\0');
    int32_t length = static_cast<int32_t>(base64.size());
    if (DerToPem(der.data(), static_cast<int32_t>(der.size()), &base64[0], &length) != 0) return "";
    base64.resize(static_cast<size_t>(length));
    std::string text = "-----BEGIN CERTIFICATE REQUEST-----\n";
    for (size_t i = 0; i < base64.size(); i += 64) text += base64.substr(i, 64) + "\n";
    return text + "-----END CERTIFICATE REQUEST-----\n";
}

// Classifies DER octets into a certificate or a request input.
Input derInput(const std::string& source, const std::string& form, Octets der, const char* expected) {
    Input in;
    in.source = source;
    in.form = form;
    const char kind = classifyDer(viewOf(der));
    if (kind == 'r' || (kind == 0 && expected && std::strcmp(expected, "request") == 0)) {
        in.kind = InputKind::REQUEST;
        in.requestText = requestArmour(der);
    } else if (kind == 'c' || (expected && std::strcmp(expected, "certificate") == 0) ||
               (!der.empty() && der[0] == 0x30)) {
        // A SEQUENCE that the general walk does not take is left to the
        // library as a certificate: its result code says where it stops.
        in.kind = InputKind::CERTIFICATE;
    } else {
        in.failure = "neither a certificate nor a request";
    }
    in.der = std::move(der);
    return in;
}

const char* expectedKind(const std::string& label) {
    if (label == "CERTIFICATE" || label == "X509 CERTIFICATE" || label == "TRUSTED CERTIFICATE")
        return "certificate";
    if (label == "CERTIFICATE REQUEST" || label == "NEW CERTIFICATE REQUEST") return "request";
    return nullptr;
}

// Line i of the text: [begin, end) without its line end.
struct Line {
    size_t begin, end, next;
};

Line lineAt(const std::string& text, size_t pos) {
    size_t end = text.find('\n', pos);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    size_t trimmed = end;
    while (trimmed > pos && (text[trimmed - 1] == '\r' || text[trimmed - 1] == ' ' || text[trimmed - 1] == '\t'))
        --trimmed;
    return {pos, trimmed, next};
}

std::vector<Input> pemInputs(const std::string& path, const std::string& text) {
    std::vector<Input> found;
    size_t pos = 0;
    int block = 0;
    while (pos < text.size()) {
        const Line line = lineAt(text, pos);
        pos = line.next;
        const std::string content = text.substr(line.begin, line.end - line.begin);
        if (content.compare(0, 11, "-----BEGIN ") != 0 || content.size() < 16 ||
            content.compare(content.size() - 5, 5, "-----") != 0)
            continue;
        ++block;
        const std::string label = content.substr(11, content.size() - 16);
        const std::string endLine = "-----END " + label + "-----";
        std::string base64;
        bool closed = false;
        while (pos < text.size()) {
            const Line body = lineAt(text, pos);
            pos = body.next;
            const std::string b = text.substr(body.begin, body.end - body.begin);
            if (b == endLine) {
                closed = true;
                break;
            }
            if (b.find(':') != std::string::npos) continue;  // an armour header such as Proc-Type
            for (char c : b)
                if (c != ' ' && c != '\t') base64 += c;
        }
        const std::string source = path + "#" + std::to_string(block);
        const std::string form = "PEM \"" + label + "\"";
        if (!closed) {
            found.push_back(failed(source, "PEM block " + std::to_string(block) + " (" + label +
                                               ") has no END line"));
            break;
        }
        const char* expected = expectedKind(label);
        if (!expected) {
            found.push_back(failed(source, "PEM block " + std::to_string(block) + " is a " + label +
                                               ", neither a certificate nor a request"));
            continue;
        }
        Octets der(3 * (base64.size() / 4) + 3);
        int32_t length = static_cast<int32_t>(der.size());
        const int32_t r = PemToDer(base64.data(), static_cast<int32_t>(base64.size()), der.data(), &length);
        if (r != 0 || length <= 0) {
            found.push_back(failed(source, "PEM block " + std::to_string(block) + " does not decode: " +
                                               (r ? describeCode(r) : std::string("no octets"))));
            continue;
        }
        der.resize(static_cast<size_t>(length));
        Input in = derInput(source, form, std::move(der), expected);
        if (in.kind == InputKind::FAILURE)
            in.failure = "PEM block " + std::to_string(block) + ": " + in.failure;
        found.push_back(std::move(in));
    }
    // A single block keeps the plain path as its name.
    if (block == 1 && found.size() == 1) found[0].source = path;
    return found;
}

// A certificate is shown through exports that take no input length, which
// read the whole element its first header states: one whose octets do not
// hold that element (or whose header is the indefinite form) is a failed
// input, with the reason alone.
std::vector<Input> refusingUnheld(std::vector<Input> inputs) {
    for (Input& in : inputs) {
        if (in.kind != InputKind::CERTIFICATE) continue;
        const std::string fault = wholeElementFault(in.der);
        if (fault.empty()) continue;
        in.kind = InputKind::FAILURE;
        in.failure = fault;
    }
    return inputs;
}

}  // namespace

std::vector<Input> inputsOf(const std::string& path, const std::string& contents) {
    if (contents.empty()) return {failed(path, "empty: neither a certificate nor a request")};
    if (contents.size() > 0x7FFFFFF) return {failed(path, "too large (more than 128 MiB)")};
    if (contents.find("-----BEGIN ") != std::string::npos) {
        std::vector<Input> found = pemInputs(path, contents);
        if (!found.empty()) return refusingUnheld(std::move(found));
    }
    return refusingUnheld({derInput(path, "DER", Octets(contents.begin(), contents.end()), nullptr)});
}

std::vector<Input> readInputs(const std::string& path) {
    std::string contents;
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        if (!readStream(stdin, &contents)) return {failed(path, std::string("cannot be read (") + std::strerror(errno) + ")")};
        return inputsOf(path, contents);
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {failed(path, "no such file")};
        return {failed(path, std::string("cannot be read (") + std::strerror(errno) + ")")};
    }
    if (S_ISDIR(st.st_mode)) return {failed(path, "is a directory")};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {failed(path, std::string("cannot be read (") + std::strerror(errno) + ")")};
    errno = 0;
    const bool ok = readStream(f, &contents);
    const int error = errno;
    std::fclose(f);
    if (!ok) return {failed(path, std::string("cannot be read (") + std::strerror(error ? error : EIO) + ")")};
    return inputsOf(path, contents);
}

}  // namespace inspect

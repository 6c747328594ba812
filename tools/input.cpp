#include "input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "certpick.h"
#include "der_walk.h"
#include "library.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace inspect {

namespace {

// The kind stays at its default, FAILURE.
Input failed(const std::string& path, const std::string& why) {
    Input in;
    in.source = path;
    in.failure = why;
    return in;
}

// The request exports read PEM armour: the DER is armoured afresh with
// lines of 64 characters, whatever the input's own line form.
std::string requestArmour(const Octets& der) {
    // Base64 needs 4 characters for each started group of 3 octets, so this leaves at least 4 to
    // spare: 4 octets need 8 and get 12. The length goes in as the capacity and comes back as the
    // characters written.
    std::string base64(4 * (der.size() / 3) + 8, '\0');
    int32_t length = static_cast<int32_t>(base64.size());
    if (DerToPem(der.data(), static_cast<int32_t>(der.size()), &base64[0], &length) != 0) return "";
    base64.resize(static_cast<size_t>(length));
    std::string text = "-----BEGIN CERTIFICATE REQUEST-----\n";
    for (size_t i = 0; i < base64.size(); i += 64) text += base64.substr(i, 64) + "\n";
    return text + "-----END CERTIFICATE REQUEST-----\n";
}

// Classifies DER octets into a certificate or a request input.
Input derInput(std::string source, std::string form, Octets der, const char* expected) {
    Input in;
    in.source = std::move(source);
    in.form = std::move(form);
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

// The most a content may hold, and a stream a block: the exports take
// 32-bit lengths.
constexpr size_t INPUT_CAP = 0x7FFFFFF;
const char* const TOO_LARGE = "too large (more than 128 MiB)";
constexpr size_t CHUNK = 65536;

// A certificate is shown through exports that take no input length, which
// read the whole element its first header states: one whose octets do not
// hold that element (or whose header is the indefinite form) is a failed
// input, with the reason alone.
Input refusingUnheld(Input in) {
    if (in.kind != InputKind::CERTIFICATE) return in;
    const std::string fault = wholeElementFault(in.der);
    if (fault.empty()) return in;
    in.kind = InputKind::FAILURE;
    in.failure = fault;
    return in;
}

// The Base64 text of a block's lines: a line with a colon is an armour
// header such as Proc-Type and is left out; blanks and tabs are dropped,
// as are the carriage returns that end a line.
std::string base64Of(const char* text, size_t n) {
    std::string base64;
    base64.reserve(n);
    size_t pos = 0;
    // The usual block has none of those: its lines are joined as they are.
    if (!std::memchr(text, ':', n) && !std::memchr(text, ' ', n) && !std::memchr(text, '\t', n) &&
        !std::memchr(text, '\r', n)) {
        while (pos < n) {
            const void* found = std::memchr(text + pos, '\n', n - pos);
            const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : n;
            base64.append(text + pos, end - pos);
            pos = found ? end + 1 : n;
        }
        return base64;
    }
    while (pos < n) {
        const void* found = std::memchr(text + pos, '\n', n - pos);
        size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : n;
        const size_t next = found ? end + 1 : n;
        while (end > pos && (text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        const size_t length = end - pos;
        if (!std::memchr(text + pos, ':', length)) {
            if (!std::memchr(text + pos, ' ', length) && !std::memchr(text + pos, '\t', length)) {
                base64.append(text + pos, length);
            } else {
                for (size_t i = pos; i < end; ++i)
                    if (text[i] != ' ' && text[i] != '\t') base64 += text[i];
            }
        }
        pos = next;
    }
    return base64;
}

// A thread's working room for decoding blocks, kept from one block to the
// next; room beyond SCRATCH_KEPT is given back once its block is done.
struct Scratch {
    std::string base64;
    Octets der;
};
constexpr size_t SCRATCH_KEPT = 65536;
// The width of the usual Base64 line, found by its line end alone.
constexpr size_t LINE_WIDTH = 64;

bool base64OrPadding(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Joins a block's lines as they stand into *out (a line's one carriage
// return before its end left out) and returns the length joined; *out is
// only ever made larger. A line of LINE_WIDTH characters is found by its
// line end alone, any other by a search. This is base64Of's text whenever
// what it joins is Base64 and padding alone (see decodeBlock).
size_t joinLines(const char* text, size_t n, std::string* out) {
    if (out->size() < n) out->resize(n);
    char* joined = &(*out)[0];
    size_t pos = 0, length = 0;
    while (pos < n) {
        if (n - pos > LINE_WIDTH && text[pos + LINE_WIDTH] == '\n') {
            std::memcpy(joined + length, text + pos, LINE_WIDTH);
            length += LINE_WIDTH;
            pos += LINE_WIDTH + 1;
            continue;
        }
        const void* found = std::memchr(text + pos, '\n', n - pos);
        const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : n;
        const size_t kept = end > pos && text[end - 1] == '\r' ? end - 1 - pos : end - pos;
        std::memcpy(joined + length, text + pos, kept);
        length += kept;
        pos = found ? end + 1 : n;
    }
    return length;
}

// PemToDer over n characters of Base64 into *der (only ever made larger);
// returns its result, and the octets written in *length.
int32_t decodeText(const char* base64, size_t n, Octets* der, size_t* length) {
    const size_t room = 3 * (n / 4) + 3;
    if (der->size() < room) der->resize(room);
    int32_t written = static_cast<int32_t>(room);
    const int32_t r = PemToDer(base64, static_cast<int32_t>(n), der->data(), &written);
    *length = r == 0 && written > 0 ? static_cast<size_t>(written) : 0;
    return r;
}

// The octets of a block's lines (*der, sized to them) as PemToDer decodes
// base64Of's text of them, and PemToDer's result.
//
// The lines are first joined as they stand (joinLines) and decoded. PemToDer
// examines every character of that text but those after the padding of the
// last group, and succeeds only when each one is in the alphabet; when it
// succeeds and the last group holds nothing but Base64 and padding, every
// joined line was Base64 and padding alone, with no armour header, blank or
// carriage return in it but the one left out before its end. Such lines are
// what base64Of keeps as they are, so the result is the same. Any other
// block is decoded from base64Of's text.
int32_t decodeBlock(const std::string& body, Scratch* scratch, Octets* der) {
    const size_t n = joinLines(body.data(), body.size(), &scratch->base64);
    const char* joined = scratch->base64.data();
    size_t length = 0;
    int32_t r = decodeText(joined, n, &scratch->der, &length);
    bool plain = r == 0;
    for (size_t i = n >= 4 ? n - 4 : 0; plain && i < n; ++i) plain = base64OrPadding(joined[i]);
    if (!plain) {
        const std::string base64 = base64Of(body.data(), body.size());
        r = decodeText(base64.data(), base64.size(), &scratch->der, &length);
    }
    der->assign(scratch->der.begin(), scratch->der.begin() + static_cast<std::ptrdiff_t>(length));
    if (scratch->base64.capacity() > SCRATCH_KEPT) std::string().swap(scratch->base64);
    if (scratch->der.capacity() > SCRATCH_KEPT) Octets().swap(scratch->der);
    return r;
}

Input blockInput(const InputPart& part) {
    const std::string number = std::to_string(part.block);
    std::string source;
    source.reserve(part.source.size() + 1 + number.size());
    source.append(part.source);
    if (part.numbered) source.append("#").append(number);
    const char* expected = expectedKind(part.label);
    if (!expected)
        return failed(source, "PEM block " + number + " is a " + part.label + ", neither a certificate nor a request");
    thread_local Scratch scratch;
    Octets der;
    const int32_t r = decodeBlock(part.text, &scratch, &der);
    if (r != 0 || der.empty())
        return failed(source, "PEM block " + number + " does not decode: " +
                                       (r ? describeCode(r) : std::string("no octets")));
    std::string form;
    form.reserve(part.label.size() + 6);
    form.append("PEM \"").append(part.label).append("\"");
    Input in = derInput(std::move(source), std::move(form), std::move(der), expected);
    if (in.kind == InputKind::FAILURE) in.failure = "PEM block " + number + ": " + in.failure;
    return refusingUnheld(std::move(in));
}

bool isBeginLine(const char* line, size_t n) {
    return n >= 16 && std::memcmp(line, "-----BEGIN ", 11) == 0 && std::memcmp(line + n - 5, "-----", 5) == 0;
}

}  // namespace

Input inputOf(const InputPart& part) {
    switch (part.kind) {
        case InputPart::CONTENT:
            return refusingUnheld(
                derInput(part.source, "DER", Octets(part.text.begin(), part.text.end()), nullptr));
        case InputPart::BLOCK: return blockInput(part);
        case InputPart::FAILED: break;
    }
    return failed(part.source, part.failure);
}

InputReader::InputReader(const std::string& path) : path_(path), capped_(true) {
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        file_ = stdin;
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fail(errno == ENOENT || errno == ENOTDIR ? std::string("no such file")
                                                 : std::string("cannot be read (") + std::strerror(errno) + ")");
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        fail("is a directory");
        return;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        fail(std::string("cannot be read (") + std::strerror(errno) + ")");
        return;
    }
    ownsFile_ = true;
    // A file's size is known: one too large for the exports is refused
    // whole, before anything is read.
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > INPUT_CAP) {
        fail(TOO_LARGE);
        return;
    }
    capped_ = !S_ISREG(st.st_mode);
}

InputReader::InputReader(const std::string& path, const std::string& contents)
    : path_(path), eof_(true), buffer_(contents) {
    if (contents.empty()) {
        fail("empty: neither a certificate nor a request");
        return;
    }
    if (contents.size() > INPUT_CAP) {
        fail(TOO_LARGE);
        return;
    }
}

InputReader::~InputReader() {
    if (ownsFile_) std::fclose(file_);
}

// The next part to hand out, cleared: a slot that held a part before keeps
// its room (the caller's earlier part is exchanged into it by next).
InputPart& InputReader::slot() {
    if (readyCount_ == ready_.size()) ready_.emplace_back();
    InputPart& part = ready_[readyCount_++];
    clearPart(&part);
    return part;
}

void InputReader::clearPart(InputPart* part) {
    part->kind = InputPart::FAILED;
    part->source.clear();
    part->block = 0;
    part->numbered = false;
    part->label.clear();
    part->text.clear();
    part->failure.clear();
}

// The held first block goes out, before what follows it.
void InputReader::releaseHeld(bool numbered) {
    held_.numbered = numbered;
    InputPart& part = slot();
    std::swap(part, held_);
    holding_ = false;
}

void InputReader::fail(const std::string& why) {
    InputPart& part = slot();
    part.source = path_;
    part.failure = why;
    phase_ = DONE;
}

std::string InputReader::blockSource(int block) const { return path_ + "#" + std::to_string(block); }

namespace {

// What a stream has ready, up to n octets: a read of its descriptor returns
// as soon as some octets are there, where fread waits for all n, so that a
// block from a pipe is inspected once its END line arrives. -1 on an error.
long long readAvailable(std::FILE* file, char* to, size_t n) {
    for (;;) {
#ifdef _WIN32
        const long long got = _read(_fileno(file), to, static_cast<unsigned int>(n));
#else
        const long long got = ::read(fileno(file), to, n);
#endif
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

// Drops what is no longer needed (everything before the current line, or
// before the current block's lines), then appends one chunk, or what a
// stream has ready of one.
bool InputReader::readMore() {
    if (eof_ || !file_) return false;
    const size_t keep = phase_ == SEEKING ? 0 : phase_ == IN_BLOCK ? bodyStart_ : pos_;
    if (keep > 0) {
        buffer_.erase(0, keep);
        pos_ -= keep;
        scanned_ -= keep;
        bodyStart_ = bodyStart_ >= keep ? bodyStart_ - keep : 0;
    }
    // Before waiting on a stream, what is written so far goes out.
    if (capped_) std::fflush(stdout);
    const size_t held = buffer_.size();
    buffer_.resize(held + CHUNK);
    errno = 0;
    size_t n;
    bool failed;
    if (capped_) {
        const long long got = readAvailable(file_, &buffer_[held], CHUNK);
        n = got > 0 ? static_cast<size_t>(got) : 0;
        failed = got < 0;
    } else {
        n = std::fread(&buffer_[held], 1, CHUNK, file_);
        failed = n == 0 && std::ferror(file_);
    }
    buffer_.resize(held + n);
    if (n == 0) {
        eof_ = true;
        if (failed) {
            const int error = errno;
            if (holding_) releaseHeld(false);
            fail(std::string("cannot be read (") + std::strerror(error ? error : EIO) + ")");
        }
        return false;
    }
    return true;
}

// The next line that begins with '-': the BEGIN and END lines are the only
// ones the reading looks at, and Base64 holds no '-', so a block's lines
// are passed over by one search each rather than line by line.
bool InputReader::nextLine(Line* line) {
    for (;;) {
        const char* text = buffer_.data();
        const size_t size = buffer_.size();
        size_t start = std::string::npos;
        for (size_t p = scanned_; p < size;) {
            const void* dash = std::memchr(text + p, '-', size - p);
            if (!dash) break;
            const size_t q = static_cast<size_t>(static_cast<const char*>(dash) - text);
            if (q == pos_ || text[q - 1] == '\n') {
                start = q;
                break;
            }
            p = q + 1;
        }
        if (start != std::string::npos) {
            const void* found = std::memchr(text + start, '\n', size - start);
            if (found || eof_) {
                size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : size;
                const size_t next = found ? end + 1 : size;
                while (end > start && (text[end - 1] == '\r' || text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
                *line = {start, end, next};
                pos_ = next;
                scanned_ = next;
                return true;
            }
            // The line's end is still to come; the lines before it are read.
            pos_ = start;
            scanned_ = start;
        } else {
            if (eof_) {
                pos_ = scanned_ = size;
                return false;
            }
            // No such line begins in what is held: the lines that end in it
            // are read, and what follows the last line end is searched on.
            size_t last = size;
            while (last > pos_ && text[last - 1] != '\n') --last;
            pos_ = last;
            scanned_ = size;
        }
        // A stream holds at most the bound at once.
        if (capped_ && size - (phase_ == IN_BLOCK ? bodyStart_ : phase_ == SEEKING ? 0 : pos_) > INPUT_CAP) {
            if (holding_) releaseHeld(false);
            fail(TOO_LARGE);
            return false;
        }
        if (!readMore() && phase_ == DONE) return false;
    }
}

void InputReader::beginBlock(const Line& line) {
    ++block_;
    // The usual file has one label throughout: its END line is made once.
    const char* label = buffer_.data() + line.begin + 11;
    const size_t size = line.end - line.begin - 16;
    if (block_ == 1 || label_.size() != size || std::memcmp(label_.data(), label, size) != 0) {
        label_.assign(label, size);
        endLine_.assign("-----END ").append(label_).append("-----");
    }
    bodyStart_ = line.next;
    phase_ = IN_BLOCK;
    // A second block: the first is named by its number too.
    if (block_ == 2 && holding_) releaseHeld(true);
}

void InputReader::finish() {
    // A single block keeps the plain path as its name.
    if (holding_) releaseHeld(false);
    phase_ = DONE;
}

void InputReader::step() {
    Line line;
    const bool more = nextLine(&line);
    if (phase_ == DONE) return;
    const char* text = buffer_.data();
    switch (phase_) {
        case SEEKING:
            if (!more) {
                // No PEM block: the whole content is one input.
                if (buffer_.empty()) return fail("empty: neither a certificate nor a request");
                if (buffer_.size() > INPUT_CAP) return fail(TOO_LARGE);
                InputPart& part = slot();
                part.kind = InputPart::CONTENT;
                part.source = path_;
                part.text.swap(buffer_);
                std::string().swap(buffer_);
                phase_ = DONE;
                return;
            }
            if (isBeginLine(text + line.begin, line.end - line.begin)) beginBlock(line);
            return;
        case BETWEEN:
            if (!more) return finish();
            if (isBeginLine(text + line.begin, line.end - line.begin)) beginBlock(line);
            return;
        case IN_BLOCK: {
            if (!more) {
                fail("PEM block " + std::to_string(block_) + " (" + label_ + ") has no END line");
                ready_[readyCount_ - 1].source = block_ == 1 ? path_ : blockSource(block_);
                return;
            }
            const size_t n = line.end - line.begin;
            if (n != endLine_.size() || std::memcmp(text + line.begin, endLine_.data(), n) != 0) return;
            // The first block is held until it is known whether a second
            // one follows.
            if (block_ == 1) {
                clearPart(&held_);
                holding_ = true;
            }
            InputPart& part = block_ == 1 ? held_ : slot();
            part.kind = InputPart::BLOCK;
            part.source = path_;
            part.block = block_;
            part.numbered = block_ > 1;
            part.label = label_;
            part.text.assign(buffer_, bodyStart_, line.begin - bodyStart_);
            phase_ = BETWEEN;
            return;
        }
        case DONE: return;
    }
}

bool InputReader::next(InputPart* part) {
    while (readyAt_ == readyCount_ && phase_ != DONE) {
        readyAt_ = readyCount_ = 0;
        step();
    }
    if (readyAt_ == readyCount_) return false;
    // The caller's earlier part goes into the slot, so that its room is
    // filled again by a later part.
    std::swap(*part, ready_[readyAt_++]);
    return true;
}

std::vector<Input> readInputs(const std::string& path) {
    std::vector<Input> inputs;
    InputReader reader(path);
    InputPart part;
    while (reader.next(&part)) inputs.push_back(inputOf(part));
    return inputs;
}

std::vector<Input> inputsOf(const std::string& path, const std::string& contents) {
    std::vector<Input> inputs;
    InputReader reader(path, contents);
    InputPart part;
    while (reader.next(&part)) inputs.push_back(inputOf(part));
    return inputs;
}

}  // namespace inspect

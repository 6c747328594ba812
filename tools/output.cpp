#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace inspect {

namespace {

thread_local Captured* capture = nullptr;

void write(bool error, const char* data, size_t n) {
    if (capture) {
        capture->add(error, data, n);
        return;
    }
    if (error) {
        std::fflush(stdout);
        std::fwrite(data, 1, n, stderr);
    } else {
        std::fwrite(data, 1, n, stdout);
    }
}

// A run of standard output as large as its buffer or larger goes straight
// to the file after what the stream holds, rather than being copied into
// the buffer piece by piece first. What the file refuses is handed to the
// stream, which then records the error as before.
void writeLarge(const char* data, size_t n) {
    constexpr size_t LARGE = size_t{1} << 16;
    if (n < LARGE || std::fflush(stdout) != 0) {
        std::fwrite(data, 1, n, stdout);
        return;
    }
    const int fd = fileno(stdout);
    while (n > 0) {
        const size_t piece = n < (size_t{1} << 30) ? n : size_t{1} << 30;
#ifdef _WIN32
        const long long written = _write(fd, data, static_cast<unsigned int>(piece));
#else
        const long long written = ::write(fd, data, piece);
#endif
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        data += written;
        n -= static_cast<size_t>(written);
    }
    if (n > 0) std::fwrite(data, 1, n, stdout);
}

}  // namespace

void OutputText::grow(size_t n) {
    size_t capacity = capacity_ ? 2 * capacity_ : 8192;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

Captured::Part& Captured::start(Stream stream) {
    if (used_ == parts_.size()) parts_.emplace_back();
    Part& p = parts_[used_++];
    p.stream = stream;
    p.text.clear();
    return p;
}

void Captured::add(bool error, const char* data, size_t n) {
    const Stream stream = error ? ERR : OUT;
    Part& p = used_ > 0 && parts_[used_ - 1].stream == stream ? parts_[used_ - 1] : start(stream);
    p.text.append(data, n);
}

void Captured::separator() { start(SEPARATOR); }

void Captured::writeOut(bool* tables) const {
    for (size_t i = 0; i < used_; ++i) {
        const Part& p = parts_[i];
        if (p.stream == SEPARATOR) {
            if (*tables) std::fputc('\n', stdout);
            *tables = true;
            continue;
        }
        if (p.stream == ERR) {
            std::fflush(stdout);
            std::fwrite(p.text.data(), 1, p.text.size(), stderr);
        } else {
            writeLarge(p.text.data(), p.text.size());
        }
    }
}

CaptureScope::CaptureScope(Captured* into) : previous_(capture) { capture = into; }

CaptureScope::~CaptureScope() { capture = previous_; }

OutputText* outputText() {
    if (!capture) return nullptr;
    Captured& c = *capture;
    // The last run, when it is one of standard output; else a new one.
    const bool extend = c.used_ > 0 && c.parts_[c.used_ - 1].stream == Captured::OUT;
    return &(extend ? c.parts_[c.used_ - 1] : c.start(Captured::OUT)).text;
}

void emit(const char* data, size_t n) { write(false, data, n); }

void emitf(const char* format, ...) {
    // Formatted as printf formats it (a %s ends at a zero octet as there).
    char local[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof local) {
        va_end(again);
        write(false, local, static_cast<size_t>(n));
        return;
    }
    std::unique_ptr<char[]> large(new char[static_cast<size_t>(n) + 1]);
    std::vsnprintf(large.get(), static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    write(false, large.get(), static_cast<size_t>(n));
}

void emitErrorLine(const std::string& line) {
    const std::string text = line + "\n";
    write(true, text.data(), text.size());
}

}  // namespace inspect

// Where the inspector's renderings go: standard output and standard error,
// or, while a capture is open on the calling thread, a record of both in the
// order written, so that inputs inspected on several threads are written out
// later in input order, octet for octet as one thread would write them.
#ifndef CERTPICK_TOOLS_OUTPUT_H
#define CERTPICK_TOOLS_OUTPUT_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace inspect {

// A growing text written as it is made: room is made before each write
// for all that it may write, then the octets are stored without a check
// each. Kept from use to use, it takes no allocation once it has grown to
// the largest text so far.
class OutputText {
public:
    // Room for n more octets at the end; the writer stores into it and
    // then says where it stopped.
    char* room(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void done(char* end) { size_ = static_cast<size_t>(end - data_.get()); }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }
    void append(const char* s, size_t n) {
        if (n == 0) return;
        std::memcpy(room(n), s, n);
        size_ += n;
    }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    void grow(size_t n);
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// What one input wrote: runs of standard output and standard error in order.
class Captured {
public:
    void add(bool error, const char* data, size_t n);
    // The place of the line that separates a table from the one before it:
    // written only when some table was written before.
    void separator();
    // Writes the runs out; standard output is flushed before each run of
    // standard error, as an uncaptured failure line is. *tables tells
    // whether a table was written before, and is set at each separator.
    void writeOut(bool* tables) const;
    // Empty again; the room taken so far is kept for the next use.
    void reset() { used_ = 0; }

private:
    enum Stream { OUT, ERR, SEPARATOR };
    struct Part {
        Stream stream;
        OutputText text;
    };
    friend OutputText* outputText();
    Part& start(Stream stream);
    std::vector<Part> parts_;  // the first used_ hold the record
    size_t used_ = 0;
};

// Sends what this thread writes into *into until the scope ends.
class CaptureScope {
public:
    explicit CaptureScope(Captured* into);
    ~CaptureScope();
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

private:
    Captured* previous_;
};

// Where a rendering writes a piece of standard output in place, while a
// capture is open on this thread: the capture's own text, appended to
// directly instead of copied into afterwards; nullptr when none is open.
// Nothing else may be written on the thread until the piece is complete.
OutputText* outputText();

// Standard output: n octets, a string, or printf-formatted text.
void emit(const char* data, size_t n);
inline void emit(const std::string& s) { emit(s.data(), s.size()); }
void emitf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// One line on standard error, after what standard output holds so far.
void emitErrorLine(const std::string& line);

}  // namespace inspect

#endif

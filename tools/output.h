// Where the inspector's renderings go: standard output and standard error,
// or, while a capture is open on the calling thread, a record of both in the
// order written, so that inputs inspected on several threads are written out
// later in input order, octet for octet as one thread would write them.
#ifndef CERTPICK_TOOLS_OUTPUT_H
#define CERTPICK_TOOLS_OUTPUT_H

#include <cstddef>
#include <string>
#include <vector>

namespace inspect {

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
        std::string text;
    };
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

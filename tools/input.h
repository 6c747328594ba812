// The inspector's inputs: files or standard input, DER or PEM, one
// certificate or request per DER file and one per PEM block.
#ifndef CERTPICK_TOOLS_INPUT_H
#define CERTPICK_TOOLS_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace inspect {

using Octets = std::vector<uint8_t>;

enum class InputKind { CERTIFICATE, REQUEST, FAILURE };

struct Input {
    std::string source;  // the path ("-" for standard input), with "#N" for the N-th PEM block of several
    std::string form;    // "DER" or "PEM \"LABEL\""
    InputKind kind = InputKind::FAILURE;
    Octets der;
    std::string requestText;  // a request in the PEM armour the request exports read
    std::string failure;      // why the input is not one: "no such file", ...
};

// One input as the reader finds it, before its octets are decoded: a whole
// content that holds no PEM block, one PEM block's armoured text, or a
// failure. inputOf turns it into an Input, on whichever thread inspects it.
struct InputPart {
    enum Kind { FAILED, CONTENT, BLOCK } kind = FAILED;
    std::string source;  // BLOCK: the path, and "#block" after it when numbered
    int block = 0;       // BLOCK: its number in the file, from 1
    bool numbered = false;  // BLOCK: one of several in its file
    std::string label;   // BLOCK: the label of its BEGIN line
    std::string text;    // CONTENT: the octets; BLOCK: the lines between BEGIN and END
    std::string failure; // FAILED: why
};

Input inputOf(const InputPart& part);

// Reads one path ("-" for standard input) in chunks and hands out each PEM
// block as soon as its END line is read; what it holds at once is the block
// being read and one chunk (a content without PEM blocks is held whole, as
// it is one input). A path that cannot be read gives one FAILED part.
class InputReader {
public:
    explicit InputReader(const std::string& path);
    // Reads the given contents as if they were the path's.
    InputReader(const std::string& path, const std::string& contents);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;
    // The next part into *part; false when the path holds no more. What
    // *part held before is taken back, its room to be used for a later part.
    bool next(InputPart* part);

private:
    struct Line {
        size_t begin, end, next;  // [begin, end) without the line end and trailing blanks
    };
    bool nextLine(Line* line);
    bool readMore();
    InputPart& slot();
    static void clearPart(InputPart* part);
    void releaseHeld(bool numbered);
    void fail(const std::string& why);
    void finish();
    void beginBlock(const Line& line);
    void step();
    std::string blockSource(int block) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    bool capped_ = false;  // a stream: the 128 MiB bound applies to what is held
    bool eof_ = false;
    enum Phase { SEEKING, BETWEEN, IN_BLOCK, DONE } phase_ = SEEKING;
    std::string buffer_;
    size_t pos_ = 0;      // the start of the next line in buffer_
    size_t scanned_ = 0;  // no line that begins with '-' starts in [pos_, scanned_)
    size_t bodyStart_ = 0;
    std::string label_, endLine_;
    int block_ = 0;
    bool holding_ = false;  // the first block, until a second one begins or the path ends
    InputPart held_;
    std::vector<InputPart> ready_;  // [readyAt_, readyCount_) to hand out; every slot keeps its room
    size_t readyAt_ = 0, readyCount_ = 0;
};

// Everything one path holds; a path that cannot be read gives one FAILURE.
std::vector<Input> readInputs(const std::string& path);

// What a content holds, for the path given (exposed for tests).
std::vector<Input> inputsOf(const std::string& path, const std::string& contents);

}  // namespace inspect

#endif

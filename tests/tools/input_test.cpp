// The inspector reads a path in chunks and hands on each PEM block once its
// END line is read: a file of many blocks in every armour form the reader
// meets gives, read from disk, exactly the inputs of its whole content read
// at once, wherever the chunk boundaries fall in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "certpick.h"
#include "input.h"
#include "library.h"

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Blocks as a bundle of many may hold them: plain, with CRLF line ends, an
// armour header, blanks inside lines, an unknown label, Base64 that does not
// decode, text and lines of dashes between them.
std::string mixedBlocks() {
    const std::string samples = std::string(CERTPICK_SOURCE_DIR) + "/samples/";
    const std::string cert = fileText(samples + "sample-cert.pem");
    const std::string request = fileText(samples + "sample-request.pem");
    std::string headed = cert;
    headed.insert(headed.find('\n') + 1, "Proc-Type: 4,NONE\n\n");
    std::string blanks = cert;
    blanks.insert(blanks.find('\n') + 5, "  \t");
    EXPECT_FALSE(cert.empty());
    return cert + crlf(request) + "text between blocks\n--- a line of dashes\n" + headed + blanks +
           "-----BEGIN SOMETHING ELSE-----\nAAAA\n-----END SOMETHING ELSE-----\n" +
           "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n" + crlf(cert) + "-";
}

void expectSameInputs(const std::vector<inspect::Input>& got, const std::vector<inspect::Input>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].source);
        EXPECT_EQ(got[i].source, want[i].source);
        EXPECT_EQ(got[i].form, want[i].form);
        EXPECT_EQ(got[i].kind, want[i].kind);
        EXPECT_EQ(got[i].der, want[i].der);
        EXPECT_EQ(got[i].requestText, want[i].requestText);
        EXPECT_EQ(got[i].failure, want[i].failure);
    }
}

TEST(InputReading, ChunksGiveTheInputsOfTheWholeContent) {
    const std::string blocks = mixedBlocks();
    // Over two chunks of 64 KB, shifted by a few octets each time so that
    // the boundaries fall on other places of the lines.
    std::string body;
    while (body.size() < 3 * 65536) body += blocks;
    const std::string path = testing::TempDir() + "certpick_input_test.pem";
    for (size_t shift : {0, 1, 5, 31, 64, 65, 1000}) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const std::string content = std::string(shift, 'x') + "\n" + body;
        {
            std::ofstream out(path, std::ios::binary);
            out << content;
        }
        const std::vector<inspect::Input> whole = inspect::inputsOf(path, content);
        ASSERT_GT(whole.size(), 100u);
        expectSameInputs(inspect::readInputs(path), whole);
    }
    // A file whose last block has no END line, and one of a single block,
    // which keeps the plain path as its name.
    for (const std::string& content : {blocks + "-----BEGIN CERTIFICATE-----\nAAAA\n", blocks.substr(0, blocks.find("-----END") + 26)}) {
        {
            std::ofstream out(path, std::ios::binary);
            out << content;
        }
        const std::vector<inspect::Input> whole = inspect::inputsOf(path, content);
        expectSameInputs(inspect::readInputs(path), whole);
    }
    std::remove(path.c_str());
}

// From a pipe the reader takes what has arrived, which may end anywhere: a
// writer that hands the content over in small pieces of every length from
// 1 to 97 octets gives the inputs of the whole content read at once.
TEST(InputReading, APipeReadInSmallPiecesGivesTheInputsOfTheWholeContent) {
    const std::string blocks = mixedBlocks();
    const std::string content = blocks + blocks;
    const std::string path = testing::TempDir() + "certpick_input_test.fifo";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        size_t at = 0, piece = 1;
        while (fd >= 0 && at < content.size()) {
            const size_t n = std::min(piece, content.size() - at);
            if (write(fd, content.data() + at, n) != static_cast<ssize_t>(n)) break;
            at += n;
            piece = piece % 97 + 1;
            usleep(20);  // so that the reader mostly takes each piece alone
        }
        _exit(at == content.size() ? 0 : 1);
    }
    const std::vector<inspect::Input> got = inspect::readInputs(path);
    int status = 0;
    waitpid(writer, &status, 0);
    std::remove(path.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expectSameInputs(got, inspect::inputsOf(path, content));
}

TEST(InputReading, NamesAndFailuresOfTheBlocks) {
    const std::string content = mixedBlocks();
    const std::vector<inspect::Input> inputs = inspect::inputsOf("bundle.pem", content);
    ASSERT_EQ(inputs.size(), 7u);
    EXPECT_EQ(inputs[0].source, "bundle.pem#1");
    EXPECT_EQ(inputs[0].kind, inspect::InputKind::CERTIFICATE);
    EXPECT_EQ(inputs[1].kind, inspect::InputKind::REQUEST);
    EXPECT_EQ(inputs[2].kind, inspect::InputKind::CERTIFICATE);  // the armour header is left out
    EXPECT_EQ(inputs[2].der, inputs[0].der);
    EXPECT_EQ(inputs[3].der, inputs[0].der);  // blanks inside a line are dropped
    EXPECT_EQ(inputs[4].failure, "PEM block 5 is a SOMETHING ELSE, neither a certificate nor a request");
    EXPECT_EQ(inputs[5].failure.compare(0, 30, "PEM block 6 does not decode: 1"), 0) << inputs[5].failure;
    EXPECT_EQ(inputs[6].source, "bundle.pem#7");
    EXPECT_EQ(inputs[6].der, inputs[0].der);

    const std::string one = content.substr(0, content.find("-----END") + 26);
    const std::vector<inspect::Input> single = inspect::inputsOf("one.pem", one);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].source, "one.pem");
    EXPECT_EQ(single[0].der, inputs[0].der);
}

// The Base64 of the octets 0, 1, 2, ... (n of them).
std::string base64Counting(size_t n) {
    std::vector<uint8_t> octets(n);
    for (size_t i = 0; i < n; ++i) octets[i] = static_cast<uint8_t>(i);
    std::string text(4 * (n / 3) + 4, '\0');
    int32_t length = static_cast<int32_t>(text.size());
    EXPECT_EQ(DerToPem(octets.data(), static_cast<int32_t>(n), &text[0], &length), 0);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The text cut into lines of the widths given (the last width repeated),
// each ended by `end`.
std::string cutLines(const std::string& text, std::vector<size_t> widths, const std::string& end = "\n") {
    std::string lines;
    for (size_t pos = 0, k = 0; pos < text.size(); ++k) {
        const size_t width = widths[k < widths.size() ? k : widths.size() - 1];
        lines += text.substr(pos, width) + end;
        pos += width;
    }
    return lines;
}

// A block's lines decode as the Base64 text they hold: the lines without
// armour headers (lines with a colon), blanks and tabs, and without the
// carriage returns and blanks that end a line. Each row writes that text
// out; what PemToDer makes of it is the block's DER or its failure.
TEST(InputReading, BlockLinesDecodeAsTheBase64TextTheyHold) {
    const std::string b100 = base64Counting(100), b94 = base64Counting(94), b96 = base64Counting(96);
    const std::string b47 = base64Counting(47), large = base64Counting(60000);
    std::string bang = b100;
    bang[70] = '!';
    struct Row {
        const char* name;
        std::string lines;
        std::string base64;
    };
    const Row rows[] = {
        {"lines of 64 characters", cutLines(b100, {64}), b100},
        {"lines of 76 characters", cutLines(b100, {76}), b100},
        {"lines of 64 characters ended by CRLF", cutLines(b100, {64}, "\r\n"), b100},
        {"a block larger than the room a thread keeps", cutLines(large, {64}), large},
        {"a large block after it, with a header", "Comment: x\n" + cutLines(large, {64}), large},
        {"padding at the end of a full line", cutLines(b94, {64}), b94},
        {"the last line without its line end", cutLines(b100, {64}).substr(0, b100.size() + 2), b100},
        {"an armour header and an empty line first", "Proc-Type: 4,NONE\n\n" + cutLines(b100, {64}), b100},
        {"a header line between Base64 lines", cutLines(b96, {64}) + "Comment: x\n" + cutLines(b100, {64}),
         b96 + b100},
        {"a colon after the padding of the last line", cutLines(b96, {64}) + "QQ=:\n", b96},
        {"two carriage returns before a line end", cutLines(b100, {64}, "\r\r\n"), b100},
        {"blanks and tabs inside and after lines", cutLines(b100, {10, 54}, " \t\n").insert(3, "  \t"), b100},
        {"a short line and one whose end falls 64 characters on", cutLines(b100, {4, 59, 64}), b100},
        {"padding then an empty line, 64 characters on", b47.substr(1) + "\n\n" + cutLines(b100, {64}),
         b47.substr(1) + b100},
        {"the lines of a full line with an empty line at its end", b47.substr(1) + "\n\n", b47.substr(1)},
        {"a carriage return inside a line", cutLines(b100, {64}).insert(10, "\r"), b100.substr(0, 10) + "\r" +
                                                                                         b100.substr(10)},
        {"padding inside the text", cutLines(b94 + b100, {64}), b94 + b100},
        {"a character outside the alphabet in a full line", cutLines(bang, {64}), bang},
        {"no lines", "", ""},
        {"an armour header alone", "Comment: x\n", ""},
        {"padding alone", "==\n", "=="},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> der(3 * (row.base64.size() / 4) + 3);
        int32_t length = static_cast<int32_t>(der.size());
        const int32_t r = PemToDer(row.base64.data(), static_cast<int32_t>(row.base64.size()), der.data(), &length);
        inspect::InputPart part;
        part.kind = inspect::InputPart::BLOCK;
        part.source = "rows.pem";
        part.block = 1;
        part.label = "CERTIFICATE";
        part.text = row.lines;
        const inspect::Input in = inspect::inputOf(part);
        if (r != 0 || length <= 0) {
            EXPECT_EQ(in.failure, "PEM block 1 does not decode: " + (r ? inspect::describeCode(r) : "no octets"));
            EXPECT_TRUE(in.der.empty());
        } else {
            der.resize(static_cast<size_t>(length));
            EXPECT_EQ(in.der, der);
        }
    }
}

}  // namespace

// The inspector reads a path in chunks and hands on each PEM block once its
// END line is read: a file of many blocks in every armour form the reader
// meets gives, read from disk, exactly the inputs of its whole content read
// at once, wherever the chunk boundaries fall in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input.h"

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

}  // namespace

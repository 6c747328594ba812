// The JSON string literal of arbitrary octets: plain text in one piece,
// escapes for what JSON must not hold bare, valid UTF-8 passed whole and
// every other octet as the character of the same number.
#include <gtest/gtest.h>

#include <string>

#include "report.h"

namespace {

TEST(JsonString, EscapesWhatJsonCannotHoldAndPassesValidUtf8) {
    const struct {
        std::string octets, literal;
    } cases[] = {
        {"", "\"\""},
        {"CN=Example", "\"CN=Example\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001F\\u007F\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x92", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x92\""},
        {"\xc3", "\"\\u00C3\""},                          // cut short
        {"\xc0\xaf", "\"\\u00C0\\u00AF\""},               // overlong lead
        {"\xe0\x80\xaf", "\"\\u00E0\\u0080\\u00AF\""},    // overlong three-octet form
        {"\xed\xa0\x80", "\"\\u00ED\\u00A0\\u0080\""},    // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},  // beyond U+10FFFF
        {"\xff-x", "\"\\u00FF-x\""},
        {"ab\xc3\xa9\"\n", "\"ab\xc3\xa9\\\"\\u000A\""},
    };
    for (const auto& c : cases) EXPECT_EQ(inspect::jsonString(c.octets), c.literal) << c.literal;
}

// One octet of every value at every place of a longer plain text, so that
// the runs of plain octets are found wherever they end, sixteen at a time
// or one by one: an octet that cannot stand alone in valid UTF-8 (from
// 0x80 on) is the character of the same number.
TEST(JsonString, FindsTheOctetThatEndsAPlainRunAtEveryPlace) {
    static const char DIGITS[] = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
        std::string written;
        if (c == '"' || c == '\\') written = std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c >= 0x7F) written = std::string("\\u00") + DIGITS[c >> 4] + DIGITS[c & 15];
        else written = std::string(1, static_cast<char>(c));
        for (size_t at = 0; at < 40; ++at) {
            std::string octets(40, 'x');
            octets[at] = static_cast<char>(c);
            const std::string literal = "\"" + std::string(at, 'x') + written + std::string(39 - at, 'x') + "\"";
            ASSERT_EQ(inspect::jsonString(octets), literal) << "octet " << c << " at " << at;
        }
    }
}

}  // namespace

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

}  // namespace

// The three conversions of stored string values: the pairing of BMPString
// octets, the capacity rules, the terminating zero, the never-more-than-n
// rule of bmpToAnsi, work-area failures, and the ANSI code page of the
// running system (the C and C.UTF-8 locales natively, code pages 1252 and
// 936 under Windows).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_failures.h"
#include "der_builder.h"
#include "exact_block.h"
#include "text/text.h"
#include "support/memory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/codepage.h"
#endif

using fixture::Bytes;
using fixture::hex;
using fixture::toHex;
using namespace certpick;

namespace {

constexpr uint8_t UNTOUCHED = 0xA5;
constexpr size_t GUARD = 16;

// An output buffer of `capacity` octets followed by guard octets, all set to
// UNTOUCHED, so that a test sees every octet a conversion wrote.
struct OutBuffer {
    explicit OutBuffer(size_t capacity) : octets(capacity + GUARD, UNTOUCHED), capacity(capacity) {}
    uint8_t* data() { return octets.data(); }
    Bytes head(size_t n) const { return Bytes(octets.begin(), octets.begin() + n); }
    bool untouchedFrom(size_t from) const {
        for (size_t i = from; i < octets.size(); ++i) {
            if (octets[i] != UNTOUCHED) return false;
        }
        return true;
    }
    Bytes octets;
    size_t capacity;
};

// bmpToAnsi on the octets of `hexText`, into a buffer of exactly n octets
// plus guards; the written octets, or a failure when anything past n moved.
struct BmpAnsiResult {
    int32_t result;
    Bytes written;
    bool beyondUntouched;
};

BmpAnsiResult runBmpToAnsi(const Bytes& input) {
    OutBuffer out(input.size());
    int32_t written = 0;
    const int32_t r = bmpToAnsi(input.data(), static_cast<int32_t>(input.size()), out.data(), &written) == 0 ? written : 0;
    const size_t shown = r > 0 && static_cast<size_t>(r) <= input.size() ? static_cast<size_t>(r) : 0;
    return {r, out.head(shown), out.untouchedFrom(shown)};
}

struct CapacityResult {
    int32_t result;
    int32_t length;
    OutBuffer out;
};

using Conversion = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int32_t*);

CapacityResult runWithCapacity(Conversion convert, const Bytes& input, int32_t capacity) {
    CapacityResult r{0, capacity, OutBuffer(capacity > 0 ? static_cast<size_t>(capacity) : 0)};
    r.result = convert(input.data(), static_cast<int32_t>(input.size()), r.out.data(), &r.length);
    return r;
}

// ---- bmpToAnsi: the pairing of octets, whatever the code page ------------

struct BmpRow {
    const char* name;
    const char* input;
    int32_t result;
    const char* written;
};

const BmpRow BMP_TO_ANSI_ROWS[] = {
    {"three units give three letters", "00 41 00 42 00 43", 3, "414243"},
    {"a last octet without partner is ignored", "00 41 00", 1, "41"},
    {"nothing to convert gives 0", "", 0, ""},
    {"a single octet is no unit and gives 0", "41", 0, ""},
    {"a zero unit inside is converted, not an end", "00 41 00 00 00 42", 3, "410042"},
};

// The one choice of conversion by tag, for the query and the request.
TEST(ConversionForTag, ChoosesByTagAndTheUtf8Switch) {
    struct Case {
        int32_t tag;
        bool utf8;
        TextConversion expected;
    };
    const Case cases[] = {
        {12, false, TEXT_UTF8_TO_ANSI}, {20, false, TEXT_UTF8_TO_ANSI}, {30, false, TEXT_BMP_TO_ANSI},
        {19, false, TEXT_AS_STORED},    {22, false, TEXT_AS_STORED},    {0, false, TEXT_AS_STORED},
        {30, true, TEXT_BMP_TO_UTF8},   {12, true, TEXT_AS_STORED},     {20, true, TEXT_AS_STORED},
        {0, true, TEXT_AS_STORED},      {0x10C, false, TEXT_AS_STORED}, {-30, true, TEXT_AS_STORED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conversionForTag(c.tag, c.utf8), c.expected) << "tag " << c.tag << " utf8 " << c.utf8;
    }
}

// One zero or high octet at any place of a text makes it other than plain
// ASCII, which the list answers as stored; the texts are read eight octets
// at a time and then one by one. Each lies in a block of its own length, so
// a read past it shows under the sanitizers.
TEST(PlainAscii, AZeroOrHighOctetAtAnyPlaceIsFound) {
    for (int32_t n = 1; n <= 24; ++n) {
        std::vector<uint8_t> text(static_cast<size_t>(n), 'a');
        EXPECT_TRUE(isPlainAscii(text.data(), n)) << n;
        for (int32_t at = 0; at < n; ++at) {
            for (const uint8_t octet : {0x00, 0x01, 0x7F, 0x80, 0xC3, 0xFF}) {
                text[static_cast<size_t>(at)] = octet;
                EXPECT_EQ(isPlainAscii(text.data(), n), octet != 0 && octet < 0x80)
                    << "length " << n << ", octet " << int{octet} << " at " << at;
            }
            text[static_cast<size_t>(at)] = 'a';
        }
    }
}

TEST(BmpToAnsi, TakesTheOctetsInBigEndianPairs) {
    for (const BmpRow& row : BMP_TO_ANSI_ROWS) {
        SCOPED_TRACE(row.name);
        const BmpAnsiResult r = runBmpToAnsi(hex(row.input));
        EXPECT_EQ(r.result, row.result);
        EXPECT_EQ(toHex(r.written), toHex(hex(row.written)));
        EXPECT_TRUE(r.beyondUntouched) << "no terminating zero, nothing past the text";
    }
}

TEST(BmpToAnsi, ReadsTheFirstOctetOfAPairAsTheHighOne) {
    // 00 5A is 'Z'; read little-endian it would be U+5A00, no letter at all.
    const BmpAnsiResult r = runBmpToAnsi(hex("00 5A 00 7A"));
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(toHex(r.written), "5a7a");
}

// ---- utf8ToAnsi and bmpToUtf8: capacity, length and terminating zero ------

struct CapacityRow {
    const char* name;
    Conversion convert;
    const char* input;
    int32_t capacity;
    int32_t result;
    const char* text;  // what precedes the terminating zero on success
};

const CapacityRow CAPACITY_ROWS[] = {
    {"utf8ToAnsi: three letters and the zero need 4", utf8ToAnsi, "41 42 43", 3, 2, ""},
    {"utf8ToAnsi: capacity 4 holds three letters and the zero", utf8ToAnsi, "41 42 43", 4, 0,
     "414243"},
    {"utf8ToAnsi: plain ASCII T61String comes back unchanged", utf8ToAnsi,
     "43 4E 3D 53 65 72 76 65 72 20 31", 64, 0, "43 4E 3D 53 65 72 76 65 72 20 31"},
    {"utf8ToAnsi: empty text with room for the zero", utf8ToAnsi, "", 1, 0, ""},
    {"utf8ToAnsi: empty text without room for the zero", utf8ToAnsi, "", 0, 2, ""},
    {"utf8ToAnsi: a negative capacity holds nothing", utf8ToAnsi, "41", -1, 2, ""},
    {"bmpToUtf8: two UTF-8 octets and the zero need 3", bmpToUtf8, "00 E9", 2, 2, ""},
    {"bmpToUtf8: capacity 3 holds both octets and the zero", bmpToUtf8, "00 E9", 3, 0, "c3a9"},
    {"bmpToUtf8: three-octet characters", bmpToUtf8, "4E 2D 65 87", 7, 0, "e4b8ade69687"},
    {"bmpToUtf8: three-octet characters one short", bmpToUtf8, "4E 2D 65 87", 6, 2, ""},
    {"bmpToUtf8: a surrogate pair gives one four-octet character", bmpToUtf8, "D8 3D DE 00",
     5, 0, "f09f9880"},
    {"bmpToUtf8: an unpaired surrogate becomes U+FFFD", bmpToUtf8, "D8 00 00 41", 5, 0,
     "efbfbd41"},
    {"bmpToUtf8: a low surrogate first is unpaired", bmpToUtf8, "DE 00 D8 3D", 7, 0,
     "efbfbdefbfbd"},
    {"bmpToUtf8: a last odd octet is ignored", bmpToUtf8, "00 41 00", 2, 0, "41"},
    {"bmpToUtf8: one octet is no unit: empty text", bmpToUtf8, "41", 1, 0, ""},
    {"bmpToUtf8: empty text without room for the zero", bmpToUtf8, "", 0, 2, ""},
};

TEST(TextCapacity, FitsTextAndZeroOrReportsTwoWithNothingWritten) {
    for (const CapacityRow& row : CAPACITY_ROWS) {
        SCOPED_TRACE(row.name);
        const Bytes input = hex(row.input);
        const Bytes expected = hex(row.text);
        CapacityResult r = runWithCapacity(row.convert, input, row.capacity);
        EXPECT_EQ(r.result, row.result);
        if (row.result == 0) {
            EXPECT_EQ(r.length, static_cast<int32_t>(expected.size()));
            EXPECT_EQ(toHex(r.out.head(expected.size())), toHex(expected));
            EXPECT_EQ(r.out.octets[expected.size()], 0) << "terminating zero";
            EXPECT_TRUE(r.out.untouchedFrom(expected.size() + 1));
        } else {
            EXPECT_EQ(r.length, row.capacity) << "capacity left as it was";
            EXPECT_TRUE(r.out.untouchedFrom(0)) << "nothing written";
        }
    }
}

TEST(TextCapacity, PlainAsciiUtf8GivesWhatTheSameTextAsBmpStringGivesInUtf8) {
    // utf8ToAnsi copies plain ASCII (no NUL, nothing above 0x7F) directly;
    // bmpToUtf8 of the same characters takes the conversion path with the
    // same capacity rule, so both must agree octet for octet.
    uint32_t seed = 7;
    for (int32_t n = 1; n <= 40; ++n) {
        Bytes ascii, bmp;
        for (int32_t i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t c = static_cast<uint8_t>(1 + (seed >> 16) % 127);
            ascii.push_back(c);
            bmp.push_back(0);
            bmp.push_back(c);
        }
        for (int32_t capacity = n - 1; capacity <= n + 2; ++capacity) {
            SCOPED_TRACE(testing::Message() << n << " characters, capacity " << capacity);
            const CapacityResult direct = runWithCapacity(utf8ToAnsi, ascii, capacity);
            const CapacityResult converted = runWithCapacity(bmpToUtf8, bmp, capacity);
            EXPECT_EQ(direct.result, converted.result);
            EXPECT_EQ(direct.length, converted.length);
            EXPECT_EQ(direct.out.octets, converted.out.octets);
        }
    }
}

TEST(TextCapacity, AMissingBufferHoldsNothing) {
    const Bytes input = hex("00 41 00 42");
    int32_t length = 64;
    EXPECT_EQ(utf8ToAnsi(input.data(), 4, nullptr, &length), TEXT_DOES_NOT_FIT);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(bmpToUtf8(input.data(), 4, nullptr, &length), TEXT_DOES_NOT_FIT);
    EXPECT_EQ(length, 64);
    int32_t written = -1;
    EXPECT_NE(bmpToAnsi(input.data(), 4, nullptr, &written), 0);
    EXPECT_EQ(written, 0);
}

// A negative length names no octets: nothing is read, and the conversions
// give what an empty value gives.
TEST(TextCapacity, ANegativeLengthConvertsAsAnEmptyValue) {
    const Bytes input = hex("00 41 00 42");
    OutBuffer out(8);
    int32_t written = -1;
    EXPECT_EQ(bmpToAnsi(input.data(), -1, out.data(), &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(out.head(8 + GUARD), Bytes(8 + GUARD, UNTOUCHED));
    OutBuffer empty(8);
    int32_t emptyLength = 8;
    const int32_t emptyResult = bmpToUtf8(input.data(), 0, empty.data(), &emptyLength);
    int32_t length = 8;
    EXPECT_EQ(bmpToUtf8(input.data(), -4, out.data(), &length), emptyResult);
    EXPECT_EQ(length, emptyLength);
    EXPECT_EQ(out.head(8 + GUARD), empty.head(8 + GUARD));
}

// ---- Work areas that cannot be had --------------------------------------

TEST(TextWorkArea, EachConversionReportsAMissingAreaAndLeaksNothing) {
    const Bytes bmpInput = hex("00 41 00 42");
    const Bytes utf8Input = hex("41 C3 A9");  // A and e with acute accent
    const Bytes asciiInput = hex("41 42");
    ASSERT_EQ(blocksHeld(), 0);

    // Each conversion takes one area: the first run fails it, the second
    // converts. A UTF-8 text of plain ASCII is copied without one.
    {
        OutBuffer out(bmpInput.size());
        const int allocations = fixture::forEachFailingAllocation(
            [&] {
                int32_t written = -1;
                const int32_t r = bmpToAnsi(bmpInput.data(), 4, out.data(), &written);
                return r == 0 ? written : -r;
            },
            [&](const fixture::AllocationRun& run, int32_t result) {
                if (!run.failed) {
                    EXPECT_EQ(result, 2);
                    return;
                }
                EXPECT_EQ(result, -TEXT_NO_MEMORY);
                EXPECT_TRUE(out.untouchedFrom(0));
            });
        EXPECT_EQ(allocations, 1);
    }
    {
        OutBuffer out(16);
        int32_t length = 16;
        const int allocations = fixture::forEachFailingAllocation(
            [&] {
                length = 16;
                return utf8ToAnsi(utf8Input.data(), 3, out.data(), &length);
            },
            [&](const fixture::AllocationRun& run, int32_t result) {
                if (!run.failed) {
                    EXPECT_EQ(result, 0);
                    EXPECT_GE(length, 2);
                    return;
                }
                EXPECT_EQ(result, TEXT_NO_MEMORY);
                EXPECT_EQ(length, 16);
                EXPECT_TRUE(out.untouchedFrom(0));
            });
        EXPECT_EQ(allocations, 1);
    }
    {
        OutBuffer out(16);
        int32_t length = 16;
        const int allocations = fixture::forEachFailingAllocation(
            [&] { return utf8ToAnsi(asciiInput.data(), 2, out.data(), &length); },
            [&](const fixture::AllocationRun& run, int32_t result) {
                EXPECT_FALSE(run.failed);
                EXPECT_EQ(result, 0);
                EXPECT_EQ(length, 2);
            });
        EXPECT_EQ(allocations, 0);
    }
    {
        OutBuffer out(16);
        int32_t length = 16;
        const int allocations = fixture::forEachFailingAllocation(
            [&] { return bmpToUtf8(bmpInput.data(), 4, out.data(), &length); },
            [&](const fixture::AllocationRun& run, int32_t result) {
                if (!run.failed) {
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(length, 2);
                    return;
                }
                EXPECT_EQ(result, TEXT_NO_MEMORY);
                EXPECT_EQ(length, 16) << "length keeps the capacity";
                EXPECT_TRUE(out.untouchedFrom(0));
            });
        EXPECT_EQ(allocations, 1);
    }
    EXPECT_EQ(blocksHeld(), 0);
}

TEST(TextWorkArea, EveryPathReleasesItsArea) {
    const Bytes bmpInput = hex("00 41 4E 2D");
    const Bytes utf8Input = hex("41 E4 B8 AD 80");
    uint8_t out[32];
    for (int32_t capacity : {0, 1, 2, 3, 32}) {
        int32_t length = capacity;
        (void)utf8ToAnsi(utf8Input.data(), 5, out, &length);
        length = capacity;
        (void)bmpToUtf8(bmpInput.data(), 4, out, &length);
        EXPECT_EQ(blocksHeld(), 0) << "capacity " << capacity;
    }
    int32_t written = 0;
    (void)bmpToAnsi(bmpInput.data(), 4, out, &written);
    (void)bmpToAnsi(bmpInput.data(), 0, out, &written);
    EXPECT_EQ(blocksHeld(), 0);
}

// ---- No read past the end of the input ----------------------------------

TEST(TextBounds, EveryPrefixInAnExactBlockIsReadWithinItself) {
    // UTF-8 with characters of one to four octets and a broken one, and the
    // same characters as UTF-16 with a surrogate pair.
    const Bytes utf8Input = hex("41 C3 A9 E4 B8 AD F0 9F 98 80 E4 B8");
    const Bytes bmpInput = hex("00 41 00 E9 4E 2D D8 3D DE 00 00");
    uint8_t out[64];
    fixture::forEachPrefix(utf8Input, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& block) {
        int32_t length = sizeof out;
        EXPECT_EQ(utf8ToAnsi(block.data(), fixture::lengthOf(block), out, &length), 0);
    });
    fixture::forEachPrefix(bmpInput, fixture::Prefixes::AndWhole, [&](const fixture::ExactBlock& block) {
        const int32_t n = fixture::lengthOf(block);
        int32_t length = sizeof out;
        EXPECT_EQ(bmpToUtf8(block.data(), n, out, &length), 0);
        int32_t written = -1;
        (void)bmpToAnsi(block.data(), n, out, &written);
        EXPECT_GE(written, 0);
        EXPECT_LE(written, n);
    });
}

// ---- The ANSI code page of the running system ---------------------------

// What the ANSI conversions give for a handful of texts under one code page.
struct AnsiPage {
    const char* name;
    const char* locale;     // native: the environment locale that selects it
    unsigned windowsPage;   // Windows: the GetACP() value it stands for
    const char* chinese;    // U+4E2D U+6587 from UTF-8 (utf8ToAnsi)
    int32_t chineseFromBmp; // bmpToAnsi of the same four octets: result
    const char* chineseBmp; // and the octets written
    const char* eAcute;     // U+00E9
    const char* lacking;    // UTF-16 (hex) of a character the page lacks, or ""
    const char* illFormed;  // the UTF-8 octet 80 between two letters
};

const AnsiPage ANSI_PAGES[] = {
#ifdef _WIN32
    {"code page 1252", nullptr, 1252, "3f3f", 2, "3f3f", "e9", "4E 2D", "413f42"},
    {"code page 936", nullptr, 936, "d6d0cec4", 4, "d6d0cec4", "a8a6", "0E 01", "413f42"},
#else
    {"C locale", "C", 0, "3f3f", 2, "3f3f", "3f", "00 E9", "413f42"},
    // Two UTF-16 units need six UTF-8 octets: more than the four of the
    // BMPString, so bmpToAnsi refuses the text rather than cut it.
    {"C.UTF-8 locale", "C.UTF-8", 0, "e4b8ade69687", 0, "", "c3a9", "", "41efbfbd42"},
#endif
};

// Runs a row under the ANSI code page it is for: the system's on Windows,
// the environment locale's code set natively (each is fixed for the
// process; CTest runs the suite once per page), and skips the other rows.
class AnsiPageTest : public testing::TestWithParam<AnsiPage> {
protected:
    void SetUp() override {
#ifdef _WIN32
        if (GetACP() != GetParam().windowsPage) {
            GTEST_SKIP() << "the system's ANSI code page is " << GetACP();
        }
#else
        if (currentNarrowCodeSet() != narrowCodeSetOfLocale(GetParam().locale)) {
            GTEST_SKIP() << "the environment's locale is not " << GetParam().locale;
        }
#endif
    }

    static std::string ansiOfUtf8(const Bytes& input) {
        uint8_t out[64];
        std::memset(out, UNTOUCHED, sizeof out);
        int32_t length = sizeof out;
        const int32_t r = utf8ToAnsi(input.data(), static_cast<int32_t>(input.size()), out, &length);
        EXPECT_EQ(r, 0);
        if (r != 0 || length < 0 || length >= static_cast<int32_t>(sizeof out)) return "<failed>";
        EXPECT_EQ(out[length], 0) << "terminating zero";
        return toHex(Bytes(out, out + length));
    }
};

TEST_P(AnsiPageTest, ChineseTextFromUtf8String) {
    EXPECT_EQ(ansiOfUtf8(hex("E4 B8 AD E6 96 87")), GetParam().chinese);
}

TEST_P(AnsiPageTest, ChineseTextFromBmpStringNeverPassesItsOctetCount) {
    const BmpAnsiResult r = runBmpToAnsi(hex("4E 2D 65 87"));
    EXPECT_EQ(r.result, GetParam().chineseFromBmp);
    EXPECT_EQ(toHex(r.written), GetParam().chineseBmp);
    EXPECT_TRUE(r.beyondUntouched);
}

TEST_P(AnsiPageTest, LatinSmallEWithAcute) {
    EXPECT_EQ(ansiOfUtf8(hex("C3 A9")), GetParam().eAcute);
    const BmpAnsiResult r = runBmpToAnsi(hex("00 E9"));
    EXPECT_EQ(toHex(r.written), GetParam().eAcute);
}

// The pages that lack some character (all but UTF-8).
class AnsiPageLackingTest : public AnsiPageTest {};

std::vector<AnsiPage> pagesLackingSomething() {
    std::vector<AnsiPage> pages;
    for (const AnsiPage& page : ANSI_PAGES) {
        if (*page.lacking != '\0') pages.push_back(page);
    }
    return pages;
}

TEST_P(AnsiPageLackingTest, ACharacterThePageLacksBecomesItsReplacementCharacter) {
    const Bytes bmpInput = hex(GetParam().lacking);
    const BmpAnsiResult fromBmp = runBmpToAnsi(bmpInput);
    EXPECT_EQ(fromBmp.result, 1);
    EXPECT_EQ(toHex(fromBmp.written), "3f");

    const char16_t unit = static_cast<char16_t>((bmpInput[0] << 8) | bmpInput[1]);
    uint8_t utf8Input[4];
    int32_t length = 4;
    ASSERT_EQ(bmpToUtf8(bmpInput.data(), 2, utf8Input, &length), 0);
    ASSERT_GT(length, 1) << "U+" << std::hex << unit << " is no ASCII character";
    EXPECT_EQ(ansiOfUtf8(Bytes(utf8Input, utf8Input + length)), "3f");
}

TEST_P(AnsiPageTest, IllFormedUtf8BecomesTheReplacementOfUFFFD) {
    EXPECT_EQ(ansiOfUtf8(hex("41 80 42")), GetParam().illFormed);
}

TEST_P(AnsiPageTest, Utf8ToAnsiTestsTheCapacityAgainstTheConvertedLength) {
    // The converted length, not the input's, decides: exactly one octet
    // short of text and zero is refused, exactly enough is accepted.
    const Bytes input = hex("E4 B8 AD E6 96 87");
    const int32_t needed = static_cast<int32_t>(hex(GetParam().chinese).size());
    CapacityResult shortOne = runWithCapacity(utf8ToAnsi, input, needed);
    EXPECT_EQ(shortOne.result, TEXT_DOES_NOT_FIT);
    EXPECT_EQ(shortOne.length, needed);
    EXPECT_TRUE(shortOne.out.untouchedFrom(0));
    CapacityResult enough = runWithCapacity(utf8ToAnsi, input, needed + 1);
    EXPECT_EQ(enough.result, 0);
    EXPECT_EQ(enough.length, needed);
    EXPECT_EQ(enough.out.octets[needed], 0);
    EXPECT_TRUE(enough.out.untouchedFrom(static_cast<size_t>(needed) + 1));
}

std::string pageTestName(const testing::TestParamInfo<AnsiPage>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pages, AnsiPageTest, testing::ValuesIn(ANSI_PAGES), pageTestName);
INSTANTIATE_TEST_SUITE_P(Pages, AnsiPageLackingTest, testing::ValuesIn(pagesLackingSomething()),
                         pageTestName);

}  // namespace

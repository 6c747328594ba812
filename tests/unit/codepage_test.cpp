// The platform's code-page conversions: UTF-8 decoding with its ill-formed
// sequences, UTF-16 to UTF-8 with unpaired surrogates, round trips, the
// measure-then-convert capacity contract, and (natively) the narrow code
// sets that stand for the ANSI code page. Natively these test the library's
// own layer; under Windows the same rows run against the system functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "der_builder.h"
#include "platform/codepage.h"

#ifndef _WIN32
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <thread>
#endif

using fixture::Bytes;
using fixture::hex;
using namespace certpick;

namespace {

using Units = std::u16string;

// Measures, then converts into exactly the measured room; the two counts
// must agree.
Units decodeUtf8(const Bytes& in) {
    // Lengths cross this interface as int32_t, so the size is narrowed here. A null output with
    // room zero asks only for the number of units needed.
    const int32_t n = static_cast<int32_t>(in.size());
    const int32_t needed = multiByteToUtf16(CODE_PAGE_UTF8, in.data(), n, nullptr, 0);
    EXPECT_GT(needed, 0);
    // A zero or negative count must stop here: as a size_t a negative one would be huge, and an
    // empty string has no room to write into. The expectation above has already recorded the
    // failure. It cannot be an ASSERT, because that needs a function returning void.
    if (needed <= 0) return Units();
    Units out(static_cast<size_t>(needed), u'\0');
    const int32_t written = multiByteToUtf16(CODE_PAGE_UTF8, in.data(), n, &out[0], needed);
    EXPECT_EQ(written, needed);
    // On a mismatch an empty string is returned, so the caller's own comparison fails too instead
    // of passing on half-filled text.
    return written == needed ? out : Units();
}

// The mirror of decodeUtf8, with the same two calls and the same rule: an empty result means that
// a conversion failed, so it serves only inputs that give at least one octet.
Bytes encodeUtf8(const Units& in) {
    const int32_t n = static_cast<int32_t>(in.size());
    const int32_t needed = utf16ToMultiByte(CODE_PAGE_UTF8, in.data(), n, nullptr, 0);
    EXPECT_GT(needed, 0);
    if (needed <= 0) return Bytes();
    Bytes out(static_cast<size_t>(needed));
    const int32_t written = utf16ToMultiByte(CODE_PAGE_UTF8, in.data(), n, out.data(), needed);
    EXPECT_EQ(written, needed);
    return written == needed ? out : Bytes();
}

// Spells units as four-digit hex with spaces between, so "A" and U+FFFD give "0041 FFFD". A
// mismatch then shows code units, which stay readable even for surrogates and zero. A separator,
// four digits and the closing zero take six of the eight chars.
std::string unitsHex(const Units& units) {
    std::string s;
    char part[8];
    for (char16_t u : units) {
        std::snprintf(part, sizeof part, "%s%04X", s.empty() ? "" : " ", unsigned(u));
        s += part;
    }
    return s;
}

// ---- UTF-8 to UTF-16 ----------------------------------------------------

// `windowsMayDiffer`: how many U+FFFD an ill-formed sequence gives beyond
// its first octet is not fixed by the Windows contract; this library
// replaces each maximal part that could begin a well-formed sequence. For
// those rows Windows is held only to "replacements, then the next letter".
struct DecodeRow {
    const char* name;
    // Octets as hex text, parsed by hex() in the test. This lets a row hold a zero octet, which a
    // plain C string could not carry.
    const char* utf8;
    Units units;
    bool windowsMayDiffer;
};

const DecodeRow DECODE_ROWS[] = {
    {"ASCII letters", "41 42", u"AB", false},
    {"a zero octet is a character like any other", "41 00 42", Units(u"A\0B", 3), false},
    {"two-octet character", "C3 A9", u"\u00E9", false},
    {"smallest two-octet character", "C2 80", u"\u0080", false},
    {"three-octet character", "E4 B8 AD", u"\u4E2D", false},
    {"smallest three-octet character", "E0 A0 80", u"\u0800", false},
    {"largest BMP value, a noncharacter, passes", "EF BF BF", u"\uFFFF", false},
    {"the last value below the surrogates", "ED 9F BF", u"\uD7FF", false},
    {"four octets give a surrogate pair", "F0 9F 98 80", u"\xD83D\xDE00", false},
    {"largest scalar value", "F4 8F BF BF", u"\xDBFF\xDFFF", false},
    {"overlong two-octet zero", "C0 80", u"\uFFFD\uFFFD", false},
    {"overlong two-octet form of 7F", "C1 BF", u"\uFFFD\uFFFD", false},
    {"overlong three-octet zero", "E0 80 80 41", u"\uFFFD\uFFFD\uFFFD" u"A", true},
    {"overlong four-octet zero", "F0 80 80 80 41", u"\uFFFD\uFFFD\uFFFD\uFFFD" u"A", true},
    {"a high surrogate encoded in UTF-8", "ED A0 80 41", u"\uFFFD\uFFFD\uFFFD" u"A", true},
    {"a surrogate pair encoded in UTF-8", "ED A0 BD ED B8 80 41",
     u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" u"A", true},
    {"a value above U+10FFFF", "F4 90 80 80 41", u"\uFFFD\uFFFD\uFFFD\uFFFD" u"A", true},
    {"lead octet F5 is never valid", "F5 80 80 80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"octet FF is never valid", "FF 41", u"\uFFFD" u"A", false},
    {"a lone continuation octet", "80", u"\uFFFD", false},
    {"each lone continuation octet is one replacement", "80 BF 41", u"\uFFFD\uFFFD" u"A", false},
    {"a three-octet character cut at the end", "41 E4 B8", u"A\uFFFD", false},
    {"a four-octet character cut at the end", "F0 9F 98", u"\uFFFD", false},
    {"a lead octet alone at the end", "41 C3", u"A\uFFFD", false},
    {"a letter breaking a sequence starts anew", "E4 B8 41", u"\uFFFD" u"A", false},
    {"a lead breaking a sequence starts anew", "C2 C3 A9", u"\uFFFD\u00E9", false},
    {"a cut surrogate form", "ED A0 41", u"\uFFFD\uFFFD" u"A", true},
};

TEST(Utf8ToUtf16, DecodesEachRow) {
    for (const DecodeRow& row : DECODE_ROWS) {
        SCOPED_TRACE(row.name);
        const Bytes in = hex(row.utf8);
        const Units& expected = row.units;
        const Units got = decodeUtf8(in);
#ifdef _WIN32
        if (row.windowsMayDiffer) {
            // Each row that takes this branch ends in the letter 41 after at least one bad octet,
            // so two units are the least possible. The assertion also keeps back() below from
            // reading an empty string.
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(got.back(), u'A');
            // Writing i + 1 < size leaves out the final letter and cannot wrap around as size - 1
            // would for an empty string.
            for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], 0xFFFD) << i;
            continue;
        }
#endif
        EXPECT_EQ(unitsHex(got), unitsHex(expected));
    }
}

TEST(Utf8ToUtf16, RefusesWhatDoesNotFitAndNeverWritesPastTheRoom) {
    const Bytes in = hex("41 F0 9F 98 80");  // needs three units
    char16_t out[8];
    // Room 1 would hold the letter and room 2 the letter with half of the pair. Both must be
    // refused whole, not filled with what happens to fit.
    for (int32_t room = 1; room < 3; ++room) {
        // The marks are laid afresh for each room, so any unit changed at or beyond the room shows
        // up in the loop below.
        std::fill(out, out + 8, u'#');
        const int32_t written = multiByteToUtf16(CODE_PAGE_UTF8, in.data(), 5, out, room);
#ifdef _WIN32
        // The library converts only into the room it measured; what the
        // system reports for a pair cut by the room varies (Wine writes the
        // high half and reports success), but it never passes the room.
        EXPECT_LE(written, room);
#else
        EXPECT_EQ(written, 0) << "room " << room;
#endif
        for (int32_t i = room; i < 8; ++i) EXPECT_EQ(out[i], u'#') << "room " << room;
    }
    // Exactly enough room must succeed, since decodeUtf8 above converts into precisely the
    // measured size.
    EXPECT_EQ(multiByteToUtf16(CODE_PAGE_UTF8, in.data(), 5, out, 3), 3);
}

TEST(Utf8ToUtf16, NoInputIsAFailure) {
    const uint8_t octet = 0x41;
    char16_t out[2] = {u'#', u'#'};
    EXPECT_EQ(multiByteToUtf16(CODE_PAGE_UTF8, &octet, 0, nullptr, 0), 0);
    EXPECT_EQ(multiByteToUtf16(CODE_PAGE_UTF8, &octet, 0, out, 2), 0);
    // The Windows functions take a length of -1 to mean text ended by a zero. This layer has no
    // such form and must return zero for it, even with room to write.
    EXPECT_EQ(multiByteToUtf16(CODE_PAGE_UTF8, &octet, -1, out, 2), 0) << "never a C string";
    // Checked after both calls that were given a buffer: a refused conversion leaves the output as
    // it was.
    EXPECT_EQ(out[0], u'#');
}

// ---- UTF-16 to UTF-8 ----------------------------------------------------

struct EncodeRow {
    const char* name;
    Units units;
    const char* utf8;
};

// Literals are split before a letter because \x takes as many hex digits as follow: "\xD83DA"
// would be read as one number. An unpaired surrogate costs only itself: in D83D D83D DE00 the
// first becomes EF BF BD and the second still joins DE00 as F0 9F 98 80.
const EncodeRow ENCODE_ROWS[] = {
    {"one to three octets", u"A\u00E9\u4E2D\u6587", "41 C3 A9 E4 B8 AD E6 96 87"},
    {"a zero unit", Units(1, u'\0'), "00"},
    {"a surrogate pair", u"\xD83D\xDE00", "F0 9F 98 80"},
    {"the largest pair", u"\xDBFF\xDFFF", "F4 8F BF BF"},
    {"a high surrogate before a letter", u"\xD83D" u"A", "EF BF BD 41"},
    {"a low surrogate alone", u"\xDE00" u"A", "EF BF BD 41"},
    {"a high surrogate as the last unit", u"A\xD83D", "41 EF BF BD"},
    {"a pair in the wrong order", u"\xDE00\xD83D", "EF BF BD EF BF BD"},
    {"two high surrogates, then a low one", u"\xD83D\xD83D\xDE00", "EF BF BD F0 9F 98 80"},
};

TEST(Utf16ToUtf8, EncodesEachRowAndReplacesUnpairedSurrogates) {
    for (const EncodeRow& row : ENCODE_ROWS) {
        SCOPED_TRACE(row.name);
        // The expected text is parsed and printed again, so both sides share one spelling whatever
        // the case and spacing in the table.
        EXPECT_EQ(fixture::toHex(encodeUtf8(row.units)), fixture::toHex(hex(row.utf8)));
    }
}

TEST(Utf16ToUtf8, RefusesWhatDoesNotFitAndNeverWritesPastTheRoom) {
    const Units in = u"A\u4E2D";  // four octets
    uint8_t out[8];
    // The letter takes one octet and U+4E2D three, so rooms 1 to 3 are all too small. Room 1 could
    // hold the letter, yet the result must still be zero.
    for (int32_t room = 1; room < 4; ++room) {
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(utf16ToMultiByte(CODE_PAGE_UTF8, in.data(), 2, out, room), 0) << room;
        for (int32_t i = room; i < 8; ++i) EXPECT_EQ(out[i], '#') << "room " << room;
    }
    EXPECT_EQ(utf16ToMultiByte(CODE_PAGE_UTF8, in.data(), 2, out, 4), 4);
    EXPECT_EQ(utf16ToMultiByte(CODE_PAGE_UTF8, in.data(), 0, out, 4), 0);
    // Empty input gives zero for the ANSI page as well, here in the measuring form, so zero does
    // not tell an empty text from a failure.
    EXPECT_EQ(utf16ToMultiByte(CODE_PAGE_ANSI, in.data(), 0, nullptr, 0), 0);
}

TEST(Utf16RoundTrip, EveryScalarValueSurvivesBothWays) {
    // Every BMP value except the surrogates, then a sample of pairs across
    // the supplementary planes.
    Units all;
    size_t expectedOctets = 0;
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        all += static_cast<char16_t>(c);
        // One octet below 80, two below 800, three for the rest. The sum is kept apart from the
        // library's own count, so an encoder and decoder that share an error in length cannot
        // agree unnoticed.
        expectedOctets += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    // The step is one less than the 400 (hex) low surrogates, so the low half moves down by one
    // while the high half moves up. The sample thus meets each high and each low surrogate at
    // least once, and it ends exactly on 10FFFF.
    for (uint32_t c = 0x10000; c <= 0x10FFFF; c += 0x3FF) {
        // For 10FFFF the offset is FFFFF: its upper ten bits are 3FF and give DBFF, its lower ten
        // are 3FF and give DFFF.
        all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        expectedOctets += 4;
    }
    const Bytes utf8 = encodeUtf8(all);
    EXPECT_EQ(utf8.size(), expectedOctets);
    // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of units.
    EXPECT_TRUE(decodeUtf8(utf8) == all);
}

#ifndef _WIN32
// ---- Native narrow code sets --------------------------------------------

TEST(NarrowCodeSet, NamesAsTheCLibrarySpellsThem) {
    // The whole name has to match: "UTF" is too short, "UTF-8x" and "ISO-8859-15" run on past a
    // known name, and all three fall back to ASCII, as do unknown, empty and null names.
    const struct {
        const char* name;
        NarrowCodeSet set;
    } rows[] = {
        {"UTF-8", NARROW_UTF8},           {"utf8", NARROW_UTF8},
        {"ANSI_X3.4-1968", NARROW_ASCII}, {"ISO-8859-1", NARROW_LATIN1},
        {"iso88591", NARROW_LATIN1},      {"CP1252", NARROW_CP1252},
        {"windows-1252", NARROW_CP1252},  {"UTF-8x", NARROW_ASCII},
        {"UTF", NARROW_ASCII},            {"ISO-8859-15", NARROW_ASCII},
        {"KOI8-R", NARROW_ASCII},         {"", NARROW_ASCII},
        {nullptr, NARROW_ASCII},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(narrowCodeSetNamed(row.name), row.set) << (row.name ? row.name : "(null)");
    }
}

// Converts into a fixed buffer with room to spare, not the exact fit encodeUtf8 uses. The longest
// result here is the 20 octets of the UTF-8 probe. A failed conversion gives an empty string,
// because the count is held at zero or above.
std::string narrowHex(NarrowCodeSet set, const Units& in) {
    uint8_t out[32];
    const int32_t n = static_cast<int32_t>(in.size());
    const int32_t needed = utf16ToNarrow(set, in.data(), n, nullptr, 0);
    const int32_t written = utf16ToNarrow(set, in.data(), n, out, sizeof out);
    EXPECT_EQ(needed, written);
    return fixture::toHex(Bytes(out, out + (written > 0 ? written : 0)));
}

TEST(NarrowCodeSet, EachSetMapsWhatItHoldsAndReplacesTheRestWithAQuestionMark) {
    const Units probe = u"A\u007F\u0080\u0081\u00E9\u00FF\u0100\u20AC\u0178\u4E2D";
    EXPECT_EQ(narrowHex(NARROW_ASCII, probe), "417f3f3f3f3f3f3f3f3f");
    EXPECT_EQ(narrowHex(NARROW_LATIN1, probe), "417f8081e9ff3f3f3f3f");
    // In this set octet 80 is the euro sign, so U+0080 has no place and becomes 3f while U+20AC
    // becomes 80. U+0178 moves to 9f. U+0081 keeps its own value, which the round trip below
    // relies on.
    EXPECT_EQ(narrowHex(NARROW_CP1252, probe), "417f3f81e9ff3f809f3f");
    EXPECT_EQ(narrowHex(NARROW_UTF8, probe), "417fc280c281c3a9c3bfc480e282acc5b8e4b8ad");
    // A unit a single-octet set cannot hold is one '?' each: a pair gives two.
    EXPECT_EQ(narrowHex(NARROW_CP1252, u"\xD83D\xDE00"), "3f3f");
}

TEST(NarrowCodeSet, SingleOctetSetsRoundTripEveryOctetTheyDefine) {
    for (NarrowCodeSet set : {NARROW_LATIN1, NARROW_CP1252}) {
        Bytes octets;
        for (int b = 1; b < 256; ++b) octets.push_back(static_cast<uint8_t>(b));
        char16_t units[256];
        // A count of 255 means one unit for each octet. It is asserted because the way back reads
        // all 255 units.
        ASSERT_EQ(narrowToUtf16(set, octets.data(), 255, units, 256), 255);
        uint8_t back[256];
        ASSERT_EQ(utf16ToNarrow(set, units, 255, back, 256), 255);
        EXPECT_TRUE(Bytes(back, back + 255) == octets) << "set " << set;
    }
    // A round trip alone would also pass if CP1252 merely copied each octet to the unit of the
    // same value. Pinning 80 to U+20AC rules that out.
    char16_t euro = 0;
    const uint8_t octet = 0x80;
    EXPECT_EQ(narrowToUtf16(NARROW_CP1252, &octet, 1, &euro, 1), 1);
    EXPECT_EQ(euro, 0x20AC);
}

TEST(NarrowCodeSet, TheEnvironmentVariablesCountInTheOrderLcAllLcCtypeLang) {
    struct Row {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* chosen;
    };
    const Row rows[] = {
        {"C.UTF-8", "C", "C", "C.UTF-8"},
        {nullptr, "en_US.ISO-8859-1", "C.UTF-8", "en_US.ISO-8859-1"},
        {"", "", "de_DE.UTF-8", "de_DE.UTF-8"},  // an empty variable counts as unset
        {nullptr, nullptr, nullptr, "C"},
        {"", "", "", "C"},
    };
    for (const Row& row : rows) {
        // Compares the text and not the pointers, so the result may be one of the arguments or the
        // fallback "C".
        EXPECT_STREQ(environmentCtypeLocale(row.lcAll, row.lcCtype, row.lang), row.chosen) << row.chosen;
    }
}

TEST(NarrowCodeSet, ALocaleNameGivesTheCodeSetItNames) {
    struct Row {
        const char* name;
        NarrowCodeSet set;
    };
    // The codeset is what stands between the dot and an optional @ modifier, so "zz_ZZ.UTF-8@euro"
    // gives UTF-8. Where that part is empty, overlong or unknown the answer is ASCII.
    const Row rows[] = {
        {"C.UTF-8", NARROW_UTF8},
        {"en_US.utf8", NARROW_UTF8},
        // The codeset decides even where the locale is not installed.
        {"zz_ZZ.UTF-8@euro", NARROW_UTF8},
        {"fr_FR.ISO-8859-1", NARROW_LATIN1},
        {"de_DE.CP1252", NARROW_CP1252},
        {"C", NARROW_ASCII},
        {"POSIX", NARROW_ASCII},
        {"", NARROW_ASCII},
        {"zh_CN.GB18030", NARROW_ASCII},  // a set the library does not know
        {"xx_XX", NARROW_ASCII},          // no codeset and not installed
        {"en_US.", NARROW_ASCII},
        {"en_US.@euro", NARROW_ASCII},
        {"en_US.THIS-CODESET-NAME-IS-FAR-TOO-LONG-TO-BE-ONE", NARROW_ASCII},
    };
    for (const Row& row : rows) EXPECT_EQ(narrowCodeSetOfLocale(row.name), row.set) << row.name;
    EXPECT_EQ(narrowCodeSetOfLocale(nullptr), NARROW_ASCII);
}

// The ANSI page this run must have: CTest starts the suite once in the C
// locale (CERTPICK_EXPECT_CODESET=ASCII) and once in C.UTF-8 (UTF-8).
bool expectedCodeSet(NarrowCodeSet* set) {
    const char* expected = std::getenv("CERTPICK_EXPECT_CODESET");
    if (expected == nullptr) return false;
    *set = narrowCodeSetNamed(expected);
    return true;
}

TEST(NarrowCodeSet, TheAnsiPageIsTheEnvironmentsWhateverSetlocaleSays) {
    NarrowCodeSet expected;
    if (!expectedCodeSet(&expected)) GTEST_SKIP() << "CERTPICK_EXPECT_CODESET is not set";
    const Units text = u"\u00E9";
    // The letter tells the two runs apart: UTF-8 writes it as C3 A9, while ASCII cannot hold it
    // and writes '?', which is 3F.
    const Bytes wanted = expected == NARROW_UTF8 ? hex("C3 A9") : hex("3F");
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied at once, because later setlocale calls may overwrite or free the string the C library
    // returned.
    const std::string saved = current ? current : "C";
    // The empty name selects the locale of the environment. The first two are set against it in
    // turn, and in each case the page must stay the expected one.
    for (const char* locale : {"C.UTF-8", "C", ""}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
        EXPECT_EQ(currentNarrowCodeSet(), expected);
        uint8_t out[4] = {};
        const int32_t n = utf16ToMultiByte(CODE_PAGE_ANSI, text.data(), 1, out, 4);
        EXPECT_EQ(Bytes(out, out + (n > 0 ? n : 0)), wanted);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(NarrowCodeSet, EveryThreadSeesTheSamePageWhateverItsOwnLocale) {
    // uselocale gives a thread a locale of its own; the ANSI page stays the
    // process's, found once, and threads racing to the first call agree.
    NarrowCodeSet expected;
    if (!expectedCodeSet(&expected)) GTEST_SKIP() << "CERTPICK_EXPECT_CODESET is not set";
    // The length alone tells the pages apart: two octets in UTF-8, a single '?' in ASCII.
    const int32_t wanted = expected == NARROW_UTF8 ? 2 : 1;
    const Units text = u"\u00E9";
    // Each thread writes only its own element, and the results are read after the joins, so no
    // lock is needed.
    bool agree[2] = {true, true};
    const char* locales[2] = {"C.UTF-8", "C"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is taken
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            locale_t own = newlocale(LC_CTYPE_MASK, locales[t], static_cast<locale_t>(nullptr));
            // newlocale gives a null handle where the locale is not installed. The thread then
            // stays in the process's locale and still makes its checks.
            if (own != static_cast<locale_t>(nullptr)) uselocale(own);
            uint8_t out[4];
            for (int i = 0; i < 20000; ++i) {
                // The &= keeps an early disagreement from being hidden by later agreement.
                agree[t] &= utf16ToMultiByte(CODE_PAGE_ANSI, text.data(), 1, out, 4) == wanted;
            }
            // The thread must leave its own locale before that is freed, since freeing a locale
            // still in use is undefined.
            uselocale(LC_GLOBAL_LOCALE);
            if (own != static_cast<locale_t>(nullptr)) freelocale(own);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(agree[0]);
    EXPECT_TRUE(agree[1]);
}
#endif

}  // namespace

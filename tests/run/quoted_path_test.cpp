// How paths are quoted for the lines: what a terminal would act on as escapes, the rest kept.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "run/quoted_path.hpp"

using namespace std::literals;
using tavrelin::Backslash;
using tavrelin::quotedPath;

namespace {

TEST(QuotedPath, EscapesWhatATerminalWouldActOnAndKeepsTheRest) {
    struct Case {
        const char* what;
        std::string_view path;
        std::string_view shown;
    };
    const Case cases[] = {
        {"plain ASCII", "/home/you/Turvin 2 (CD)/MISSIONS", "/home/you/Turvin 2 (CD)/MISSIONS"},
        {"nothing", "", ""},
        {"ESC, clearing the screen", "ga\x1b[2Jme", "ga\\x1b[2Jme"},
        {"line feed", "ga\nme", "ga\\nme"},
        {"tab and carriage return", "a\tb\rc", "a\\tb\\rc"},
        {"NUL, BEL, backspace and the last C0", "a\0b\a\b\x1f"sv, R"(a\x00b\x07\x08\x1f)"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"space and tilde, the ends of printable ASCII", " ~", " ~"},
        {"C1: CSI, NEL and the first and last", "\xc2\x9b[2J\xc2\x85\xc2\x80\xc2\x9f",
         R"(\u009b[2J\u0085\u0080\u009f)"},
        {"U+00A0 and é, just past C1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         R"(a\u2028b\u2029)"},
        {"bidi embeddings and overrides, first and last",
         "\xe2\x80\xaa"
         "evil\xe2\x80\xae.txt",
         R"(\u202aevil\u202e.txt)"},
        {"bidi isolates, first and last",
         "\xe2\x81\xa6"
         "a\xe2\x81\xa9",
         R"(\u2066a\u2069)"},
        {"their neighbours stay", "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"Cyrillic, CJK and an emoji", "\xd0\x96/\xe6\xbc\xa2/\xf0\x9f\x8e\xae",
         "\xd0\x96/\xe6\xbc\xa2/\xf0\x9f\x8e\xae"},
        {"the highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"Latin-1 bytes, not UTF-8", "caf\xe9 \xff", "caf\\xe9 \\xff"},
        {"a lone continuation byte", "a\x9b[2J", "a\\x9b[2J"},
        {"a sequence cut short by ESC", "\xe6\xbc\x1b", R"(\xe6\xbc\x1b)"},
        {"a sequence cut short by the end", "a\xd0", "a\\xd0"},
        {"overlong forms", "\xc0\x8a\xc1\xbf\xe0\x80\x8a", R"(\xc0\x8a\xc1\xbf\xe0\x80\x8a)"},
        {"a surrogate", "\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\x80", R"(\xf4\x90\x80\x80\xf5\x80)"},
        {"a name's backslash", "a\\nb\\", R"(a\\nb\\)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quotedPath(c.path, Backslash::InName), c.shown) << c.what;
    }
}

TEST(QuotedPath, WindowsSeparatorsStayAsTheyAre) {
    // Both calls escape ESC alike; only the three separators differ, single here and doubled under
    // InName.
    EXPECT_EQ(quotedPath("C:\\Games\\Turvin\x1b[2J\\MISSIONS", Backslash::Separator),
              "C:\\Games\\Turvin\\x1b[2J\\MISSIONS");
    EXPECT_EQ(quotedPath("C:\\Games\\Turvin\x1b[2J\\MISSIONS", Backslash::InName),
              "C:\\\\Games\\\\Turvin\\x1b[2J\\\\MISSIONS");
}

TEST(QuotedPath, WindowsNamesAreQuotedFromTheirUtf16) {
    struct Case {
        const char* what;
        std::wstring_view path;
        std::string_view shown;
    };
    // A surrogate pair is joined before encoding: d83c dfae is 0x10000 + (0x3c << 10) + 0x3ae =
    // U+1F3AE, four bytes in UTF-8. A surrogate alone has no UTF-8 form, so it is escaped. In d800
    // d83c dfae the first must not use up the second, which still pairs with dfae.
    const Case cases[] = {
        {"plain ASCII", L"C:\\Games\\Turvin", "C:\\Games\\Turvin"},
        {"é, Ж and CJK", L"caf\x00e9 \x0416 \x6f22", "caf\xc3\xa9 \xd0\x96 \xe6\xbc\xa2"},
        {"a pair for U+1F3AE", L"\xd83c\xdfae", "\xf0\x9f\x8e\xae"},
        {"ESC and a C1 CSI", L"a\x1b[2J\x009b[2J", "a\\x1b[2J\\u009b[2J"},
        {"U+2028 and a right-to-left override",
         L"a\x2028"
         L"b\x202e",
         "a\\u2028b\\u202e"},
        {"a right-to-left isolate and its end", L"\x2067x\x2069", "\\u2067x\\u2069"},
        {"a high surrogate alone",
         L"a\xd800"
         L"b",
         "a\\ud800b"},
        {"a low surrogate alone, at the end", L"a\xdc00", "a\\udc00"},
        {"two high surrogates, then a pair", L"\xd800\xd83c\xdfae", "\\ud800\xf0\x9f\x8e\xae"},
        {"a pair the wrong way round", L"\xdfae\xd83c", "\\udfae\\ud83c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quotedPath(c.path, Backslash::Separator), c.shown) << c.what;
    }
}

TEST(QuotedPath, PastAsciiEveryByteIsEscaped) {
    // Takes a finished line, so the line feed and the backslash of an escape already made pass
    // unchanged. Nothing is decoded: c4 9b is a letter in UTF-8, but a terminal reading single
    // bytes may take 9b for CSI.
    EXPECT_EQ(tavrelin::quotedPastAscii("tavrelin: no scenario.res in /home/you/\xc4\x9b[2J \xc3\xa9\\x1b\n"),
              "tavrelin: no scenario.res in /home/you/\\xc4\\x9b[2J \\xc3\\xa9\\x1b\n");
    // The boundary: 7f is still ASCII and stays, 80 is the first byte escaped.
    EXPECT_EQ(tavrelin::quotedPastAscii("\x7f\x80\xff"), "\x7f\\x80\\xff");
}

TEST(QuotedPath, LeavesNoByteATerminalActsOn) {
    // Every byte, alone and after each lead byte: nothing below 0x20, no DEL and no C1
    // character comes out, and the result is well-formed UTF-8 that quotes to itself.
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned next = 0; next < 256; ++next) {
            const std::string path{static_cast<char>(lead), static_cast<char>(next)};
            const std::string shown = quotedPath(path, Backslash::Separator);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const auto c = static_cast<unsigned char>(shown[i]);
                ASSERT_TRUE(c >= 0x20 && c != 0x7f) << lead << " " << next;
                // U+0080 to U+009F are encoded as c2 80 to c2 9f, so c2 before anything below a0
                // is a C1 character; c2 a0 may stay.
                ASSERT_FALSE(c == 0xc2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xa0)
                    << lead << " " << next;
            }
            // An ill-formed byte left in the output would be escaped by this second pass and show
            // as a difference. It takes Separator, because InName would double the backslashes of
            // the first pass's escapes.
            ASSERT_EQ(quotedPath(shown, Backslash::Separator), shown) << lead << " " << next;
        }
    }
}

}  // namespace

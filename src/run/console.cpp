// The banner in either box encoding, and the check of what the console can show.
#include "console.hpp"

#include <array>
#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace tavrelin {
namespace {

// Builds the banner as one string in the box encoding asked for, and works out which encoding
// standard output can show. The text rows are ASCII and serve both encodings; only the frame
// pieces differ, taken from a glyph table picked once per call.
constexpr std::size_t kBoxWidth = 40;

// Views rather than single chars, since a piece is one byte in code page 437 but three in UTF-8.
struct Glyphs {
    std::string_view topLeft, horizontal, topRight, vertical, teeLeft, teeRight, bottomLeft, bottomRight;
};

constexpr Glyphs kCp437Glyphs{"\xDA", "\xC4", "\xBF", "\xB3", "\xC3", "\xB4", "\xC0", "\xD9"};
constexpr Glyphs kUtf8Glyphs{"\xE2\x94\x8C", "\xE2\x94\x80", "\xE2\x94\x90", "\xE2\x94\x82",
                             "\xE2\x94\x9C", "\xE2\x94\xA4", "\xE2\x94\x94", "\xE2\x94\x98"};

constexpr std::string_view kTitle = "             Tavrelin v.1.1             ";
constexpr std::array<std::string_view, 5> kAbout = {
    "  Cuts SCENARIO.RES into mission files  ",
    "     one ALMAP file for each mission    ",
    "      for Turvin/Turvin 2/SoQ/SoQ 2     ",
    "                                        ",
    "    FREEWARE - USE ON YOUR OWN RISK!    ",
};
constexpr std::string_view kInstruction = " Run this tool from your game directory ";

// size() counts bytes, which equal columns only while the rows stay ASCII. A row of 39 would pull
// the right border in by one, so it stops the build instead.
constexpr bool fitsBox() {
    for (std::string_view line : kAbout) {
        if (line.size() != kBoxWidth) {
            return false;
        }
    }
    return kTitle.size() == kBoxWidth && kInstruction.size() == kBoxWidth;
}
static_assert(fitsBox(), "every banner line fills the box exactly");

}  // namespace

std::string banner(BoxStyle style) {
    const Glyphs& g = style == BoxStyle::Utf8 ? kUtf8Glyphs : kCp437Glyphs;
    std::string out = "\n\n";
    const auto rule = [&](std::string_view left, std::string_view right) {
        out += left;
        // Counts columns, not bytes: the 40 pieces add 40 bytes in code page 437 and 120 in UTF-8.
        for (std::size_t i = 0; i < kBoxWidth; ++i) {
            out += g.horizontal;
        }
        out += right;
        out += '\n';
    };
    const auto line = [&](std::string_view text) {
        out += g.vertical;
        out += text;
        out += g.vertical;
        out += '\n';
    };
    rule(g.topLeft, g.topRight);
    line(kTitle);
    rule(g.teeLeft, g.teeRight);
    for (std::string_view text : kAbout) {
        line(text);
    }
    rule(g.teeLeft, g.teeRight);
    line(kInstruction);
    rule(g.bottomLeft, g.bottomRight);
    return out;
}

BoxStyle consoleBoxStyle() {
#ifdef _WIN32
    DWORD mode = 0;
    // GetConsoleMode fails on a pipe or file, so redirected output gets code page 437 whatever the
    // console's code page is.
    const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    return console && GetConsoleOutputCP() == CP_UTF8 ? BoxStyle::Utf8 : BoxStyle::Cp437;
#else
    if (isatty(STDOUT_FILENO) == 0) {
        return BoxStyle::Cp437;
    }
    // Ask the user's locale, then put the C locale back: nothing else in the tool is localised.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    // This call may overwrite the string the query returned, hence the copy in `previous`.
    std::setlocale(LC_CTYPE, "");
    // Has to come before the restore, because nl_langinfo reports on the locale in force.
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8 ? BoxStyle::Utf8 : BoxStyle::Cp437;
#endif
}

}  // namespace tavrelin

// The banner, kept once in UTF-8, and its code page 437 and ASCII renderings.
#include "run/banner.hpp"

#include <array>
#include <cstddef>

namespace tavrelin {
namespace {

constexpr std::size_t kBoxWidth = 40;

// The box's characters in UTF-8, each with its byte in code page 437 and its ASCII stand-in.
struct BoxChar {
    std::string_view utf8;
    char cp437;
    char ascii;
};
constexpr BoxChar kTopLeft{"\u250C", '\xDA', '+'};
constexpr BoxChar kHorizontal{"\u2500", '\xC4', '-'};
constexpr BoxChar kTopRight{"\u2510", '\xBF', '+'};
constexpr BoxChar kVertical{"\u2502", '\xB3', '|'};
constexpr BoxChar kTeeLeft{"\u251C", '\xC3', '+'};
constexpr BoxChar kTeeRight{"\u2524", '\xB4', '+'};
constexpr BoxChar kBottomLeft{"\u2514", '\xC0', '+'};
constexpr BoxChar kBottomRight{"\u2518", '\xD9', '+'};
constexpr std::array kBoxChars{
    kTopLeft, kHorizontal, kTopRight, kVertical, kTeeLeft, kTeeRight, kBottomLeft, kBottomRight,
};

constexpr std::string_view kTitle = "Tavrelin v." TAVRELIN_VERSION;
// One box line to a row, as the banner shows them.
// clang-format off
constexpr std::array<std::string_view, 5> kAbout = {
    "  Cuts SCENARIO.RES into mission files  ",
    "     one ALMAP file for each mission    ",
    "      for Turvin/Turvin 2/SoQ/SoQ 2     ",
    "                                        ",
    "    FREEWARE - USE ON YOUR OWN RISK!    ",
};
// clang-format on
constexpr std::string_view kInstruction = " Run this tool from your game directory ";

constexpr bool fitsBox() {
    for (std::string_view line : kAbout) {
        if (line.size() != kBoxWidth) {
            return false;
        }
    }
    return kTitle.size() <= kBoxWidth && kInstruction.size() == kBoxWidth;
}
static_assert(fitsBox(), "every banner line fills the box exactly");

}  // namespace

std::string banner() {
    std::string out = "\n\n";
    const auto rule = [&](const BoxChar& left, const BoxChar& right) {
        out += left.utf8;
        for (std::size_t i = 0; i < kBoxWidth; ++i) {
            out += kHorizontal.utf8;
        }
        out += right.utf8;
        out += '\n';
    };
    const auto line = [&](std::string_view text) {
        out += kVertical.utf8;
        out += text;
        out += kVertical.utf8;
        out += '\n';
    };
    const std::size_t left = (kBoxWidth - kTitle.size()) / 2;
    const std::size_t right = kBoxWidth - kTitle.size() - left;
    rule(kTopLeft, kTopRight);
    line(std::string(left, ' ').append(kTitle).append(right, ' '));
    rule(kTeeLeft, kTeeRight);
    for (std::string_view text : kAbout) {
        line(text);
    }
    rule(kTeeLeft, kTeeRight);
    line(kInstruction);
    rule(kBottomLeft, kBottomRight);
    return out;
}

namespace {

// `text` with each box character replaced by `pick(its BoxChar)`, ASCII as it is, and
// anything else as "?", one byte for each character.
template <typename Pick>
std::string singleBytes(std::string_view text, Pick pick) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (static_cast<unsigned char>(text.front()) < 0x80) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        const BoxChar* box = nullptr;
        for (const BoxChar& c : kBoxChars) {
            if (text.starts_with(c.utf8)) {
                box = &c;
            }
        }
        out += box != nullptr ? pick(*box) : '?';
        // Skips the whole UTF-8 sequence, however it is spelt.
        std::size_t length = 1;
        while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            ++length;
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace

std::string toCp437(std::string_view text) {
    return singleBytes(text, [](const BoxChar& c) { return c.cp437; });
}

std::string toAscii(std::string_view text) {
    return singleBytes(text, [](const BoxChar& c) { return c.ascii; });
}

}  // namespace tavrelin

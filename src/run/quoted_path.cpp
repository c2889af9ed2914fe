// Paths with what a terminal would act on written as visible escapes.
#include "run/quoted_path.hpp"

#include <cstddef>

namespace tavrelin {
namespace {

// `form`, a backslash and a letter, and `value` in `digits` hex digits.
void appendEscape(std::string& out, std::string_view form, unsigned value, int digits) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += form;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += hex[(value >> static_cast<unsigned>(shift)) & 0xFU];
    }
}

// The length of the well-formed UTF-8 sequence that `s` starts with, as Unicode's table of
// them allows (no overlong form, no surrogate, nothing past U+10FFFF), and its code point
// in `code`; 0 where `s` starts with none.
std::size_t sequenceAt(std::string_view s, unsigned& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    code = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
        code = (code << 6U) | (next & 0x3FU);
    }
    return length;
}

// Whether a well-formed character is written as "\u" and its code: a C1 control, the line
// and paragraph separators, which some terminals and viewers break lines at, and the bidi
// embeddings, overrides and isolates, which would show the rest of the line reordered.
bool escaped(unsigned code) {
    return code <= 0x9F || (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string quotedPath(std::string_view path, Backslash backslash) {
    std::string out;
    out.reserve(path.size());
    while (!path.empty()) {
        const auto c = static_cast<unsigned char>(path.front());
        std::size_t used = 1;
        if (c >= 0x80) {
            unsigned code = 0;
            used = sequenceAt(path, code);
            if (used == 0) {
                used = 1;
                appendEscape(out, "\\x", c, 2);
            } else if (escaped(code)) {
                appendEscape(out, "\\u", code, 4);
            } else {
                out += path.substr(0, used);
            }
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += backslash == Backslash::InName ? "\\\\" : "\\";
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, "\\x", c, 2);
        } else {
            out += static_cast<char>(c);
        }
        path.remove_prefix(used);
    }
    return out;
}

std::string quotedPath(std::wstring_view path, Backslash backslash) {
    std::string out;
    std::string utf8;
    const auto append = [&utf8](unsigned code) {
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6U));
            utf8 += static_cast<char>(0x80 | (code & 0x3FU));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12U));
            utf8 += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
            utf8 += static_cast<char>(0x80 | (code & 0x3FU));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18U));
            utf8 += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
            utf8 += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
            utf8 += static_cast<char>(0x80 | (code & 0x3FU));
        }
    };
    const auto unit = [&](std::size_t i) { return static_cast<unsigned>(path[i]) & 0xFFFFU; };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned code = unit(i);
        if (code < 0xD800 || code > 0xDFFF) {
            append(code);
        } else if (code <= 0xDBFF && i + 1 < path.size() && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            append(0x10000 + ((code - 0xD800) << 10U) + (unit(i + 1) - 0xDC00));
            ++i;
        } else {
            out += quotedPath(utf8, backslash);
            appendEscape(out, "\\u", code, 4);
            utf8.clear();
        }
    }
    return out + quotedPath(utf8, backslash);
}

std::string quotedPastAscii(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            appendEscape(out, "\\x", byte, 2);
        }
    }
    return out;
}

}  // namespace tavrelin

// A path as the lines show it: characters that a terminal would act on written as escapes.
#pragma once

#include <string>
#include <string_view>

namespace tavrelin {

// What a backslash in a path is: the separator of Windows' paths, which no name there holds,
// or a character of a name, doubled so that a name's own "\n" never reads as a line end.
enum class Backslash { Separator, InName };

// `path`, bytes meant as UTF-8, with nothing left in it that a terminal or a console would
// act on and every line break gone, so that a folder's name can neither move the cursor,
// clear the screen nor start a line without the "tavrelin: " prefix. Tab, line feed and
// carriage return become "\t", "\n" and "\r"; every other control character (below U+0020,
// and DEL) becomes "\x" and its two hex digits ("\x1b" for ESC), as does each byte that is
// not part of well-formed UTF-8; a C1 control character (U+0080 to U+009F), the line and
// paragraph separators (U+2028, U+2029) and the bidi controls (U+202A to U+202E, U+2066 to
// U+2069) become "\u" and their four ("\u009b", "\u202e"). Every other character, non-ASCII
// ones included, stays as it is.
std::string quotedPath(std::string_view path, Backslash backslash);

// The same for `path` in UTF-16 units, as Windows names files, into UTF-8: a surrogate
// without its other half, which a Windows name may hold and UTF-8 cannot, becomes "\u" and
// its four hex digits ("\ud800").
std::string quotedPath(std::wstring_view path, Backslash backslash);

// `text` with every byte past ASCII written as "\x" and its two hex digits, as quotedPath
// writes a byte that is not UTF-8: for a terminal that is told no UTF-8.
std::string quotedPastAscii(std::string_view text);

}  // namespace tavrelin

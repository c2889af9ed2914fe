// What the tool says: the boxed banner and the fixed messages, the same on every front end.
#pragma once

#include <string>
#include <string_view>

namespace tavrelin {

// The banner as UTF-8 text with "\n" line ends, its box drawn with U+250C and its kin.
// This is the only place that knows its characters; every console gets a rendering of it.
std::string banner();

// `text` as code page 437 bytes, the encoding of the game's DOS-era console: ASCII as it
// is, each box-drawing character of the banner as its byte in that code page.
std::string toCp437(std::string_view text);

// `text` in ASCII, for a terminal whose locale can be trusted with nothing more: the box's
// corners and tees as "+", its rules as "-" and "|", in the same columns.
std::string toAscii(std::string_view text);

inline constexpr std::string_view kInputMissing = "\nNo SCENARIO.RES found. Terminating...\n";
inline constexpr std::string_view kInputUnreadable = "\nSCENARIO.RES can not be read. Terminating...\n";
inline constexpr std::string_view kDestinationFailed = "\nDestination file can not be created. Terminating...\n";
inline constexpr std::string_view kDirectoryReady = "           \n";
inline constexpr std::string_view kExtracting = "Extracting in progress... ";
inline constexpr std::string_view kDone = "Done!\n";

}  // namespace tavrelin

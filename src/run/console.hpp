// What the tool writes to the console: the boxed banner, the fixed messages, and their encoding.
#pragma once

#include <string>
#include <string_view>

namespace tavrelin {

// The banner's box characters are code page 437 bytes, as the game's DOS-era console
// expects; UTF-8 only for a console known to show UTF-8.
enum class BoxStyle { Cp437, Utf8 };

std::string banner(BoxStyle style);

// Cp437 unless standard output is a terminal (Windows: a console) that shows UTF-8.
BoxStyle consoleBoxStyle();

inline constexpr std::string_view kInputMissing = "\nNo SCENARIO.RES found. Terminating...\n";
inline constexpr std::string_view kInputUnreadable = "\nSCENARIO.RES can not be read. Terminating...\n";
inline constexpr std::string_view kDestinationFailed =
    "\nDestination file can not be created. Terminating...\n";
inline constexpr std::string_view kDirectoryReady = "           \n";
inline constexpr std::string_view kExtracting = "Extracting in progress... ";
inline constexpr std::string_view kDone = "Done!\n";

}  // namespace tavrelin

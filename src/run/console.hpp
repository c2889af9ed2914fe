// What the tool writes to the console: the boxed banner, the fixed messages, and how they reach the screen.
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

// Standard output, for text in UTF-8 with "\n" line ends. Pipes, files and terminals that do
// not show UTF-8 get code page 437 bytes; a UTF-8 terminal gets UTF-8; a Windows console gets
// characters (UTF-16 through WriteConsoleW), so the box shows whatever its code page.
class Console {
public:
    Console();

    // Writes `text` at once: the banner and the progress text are on screen during the scan.
    void write(std::string_view text);

    // On Windows, when the console window was opened for this run alone (a double-click in
    // Explorer) and standard input is that console, asks for a key and waits for it, so the
    // window does not vanish with the last message. Does nothing anywhere else.
    void holdOwnWindow();

private:
    enum class Sink { Cp437, Utf8, WindowsConsole };
    Sink sink_;
#ifdef _WIN32
    // Decided at the start, while no other program can have joined the console.
    bool ownWindow_ = false;
#endif
};

inline constexpr std::string_view kInputMissing = "\nNo SCENARIO.RES found. Terminating...\n";
inline constexpr std::string_view kInputUnreadable = "\nSCENARIO.RES can not be read. Terminating...\n";
inline constexpr std::string_view kDestinationFailed = "\nDestination file can not be created. Terminating...\n";
inline constexpr std::string_view kDirectoryReady = "           \n";
inline constexpr std::string_view kExtracting = "Extracting in progress... ";
inline constexpr std::string_view kDone = "Done!\n";
inline constexpr std::string_view kPressAnyKey = "\nPress any key to close this window.\n";

}  // namespace tavrelin

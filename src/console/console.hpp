// Console: how the run's text reaches a pipe, a file, a terminal or a Windows console.
#pragma once

#include <string_view>

namespace tavrelin {

// Standard output, for text in UTF-8 with "\n" line ends. Pipes and files get code page 437
// bytes, the game's own; a POSIX terminal gets UTF-8 when its locale is UTF-8 and ASCII
// otherwise (such a terminal almost never shows code page 437); a Windows console gets
// characters (UTF-16 through WriteConsoleW), so the box shows whatever its code page.
class Console {
public:
    Console();

    // Writes `text` at once: the banner and the progress text are on screen during the scan.
    void write(std::string_view text);

    // Writes `text`, UTF-8 with "\n" line ends, to standard error at once: characters to a
    // Windows console, UTF-8 bytes anywhere else (with CR LF line ends on Windows).
    static void complain(std::string_view text);

    // On Windows, when the console window was opened for this run alone (a double-click in
    // Explorer) and standard input is that console, asks for a key and waits for it, so the
    // window does not vanish with the last message. Does nothing anywhere else.
    void holdOwnWindow();

private:
    enum class Sink { Cp437, Utf8, Ascii, WindowsConsole };
    Sink sink_;
#ifdef _WIN32
    // Decided at the start, while no other program can have joined the console.
    bool ownWindow_ = false;
#endif
};

}  // namespace tavrelin

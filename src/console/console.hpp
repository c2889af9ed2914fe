// Console: how the run's text reaches a pipe, a file, a terminal or a Windows console.
#pragma once

#include <string>
#include <string_view>

#include "run/words.hpp"

namespace tavrelin {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as coreutils does, so
// that no file the run opens takes that number and gets the banner or a reason line. Called
// first thing. Nothing to do on Windows, whose files are no numbered descriptors.
void openClosedStandardStreams();

// Standard output, for text in UTF-8 with "\n" line ends. On POSIX, UTF-8 when the locale is
// UTF-8, whether to a terminal, a pipe or a file; otherwise code page 437 bytes, the game's
// own, to pipes and files, and ASCII to a terminal. On Windows, pipes and files get code page
// 437 bytes and a console gets characters (UTF-16 through WriteConsoleW), so the box shows
// whatever its code page.
class Console {
public:
    Console();

    // Writes `text` at once: the banner and the progress text are on screen during the scan.
    void write(std::string_view text);

    // Writes `text`, UTF-8 with "\n" line ends, to standard error at once: characters to a
    // Windows console, each line broken between words to fit its width; elsewhere on
    // Windows bytes in the console's code page if it has every character, else UTF-8, with
    // CR LF line ends; UTF-8 bytes on POSIX, but on a terminal outside a UTF-8 locale each
    // byte past ASCII as "\x" and two hex digits. Where standard output and standard error
    // reach the same place (a terminal, `2>&1`), a line that standard output left open is
    // ended here first, so that `text` starts a line of its own while standard output's
    // bytes stay as they are.
    void complain(std::string_view text);

    // Whether standard error reaches a screen: a terminal, or a Windows console window (its
    // own or a shell's), rather than a pipe or a file.
    bool errorsOnScreen() const { return errorsOnScreen_; }

    // The language of the lines on standard error: the system's (the user's UI language on
    // Windows, the locale's variables elsewhere) where standard error can show its letters,
    // else English: a Windows console window shows every language; a pipe or a file on
    // Windows one that its code page holds; a POSIX system one under a UTF-8 locale.
    Language language() const { return language_; }

    // On Windows, when the console window was opened for this run alone (a double-click in
    // Explorer) and standard input is that console, asks for a key and waits for it, so the
    // window does not vanish with the last message. Does nothing anywhere else.
    void holdOwnWindow();

private:
    // `text`, after a line end if standard output left the line they share open.
    std::string onLineOfItsOwn(std::string_view text);

    // Each platform's own (posix/console.cpp, win/console.cpp): `text` onto standard output
    // in the sink's encoding, and a complaint, already on a line of its own, onto standard
    // error.
    void writeOutput(std::string_view text);
    void writeErrors(const std::string& text);

    enum class Sink { Cp437, Utf8, Ascii, WindowsConsole };
    Sink sink_;
    // Whether standard error reaches what standard output does, and whether the last text
    // there ended without a line end.
    bool sharedWithErrors_ = false;
    bool midLine_ = false;
    bool errorsOnScreen_ = false;
    Language language_ = Language::English;
    // Whether the console window was opened for this run alone, decided at the start, while
    // no other program can have joined it. Only Windows opens one for a program.
    bool ownWindow_ = false;
};

}  // namespace tavrelin

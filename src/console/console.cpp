// Standard output as a pipe or file, a terminal, or a Windows console; the wait for a key.
#include "console/console.hpp"

#include <array>
#include <iostream>

#include "run/banner.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace tavrelin {
namespace {

#ifdef _WIN32
bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Characters, through WriteConsoleW, so the console shows them whatever its code page.
void writeToConsole(HANDLE console, std::string_view text) {
    std::wstring wide;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view part = rest.substr(0, end);
        if (!part.empty()) {
            const int size = static_cast<int>(part.size());
            const int length = MultiByteToWideChar(CP_UTF8, 0, part.data(), size, nullptr, 0);
            const std::size_t at = wide.size();
            wide.resize(at + static_cast<std::size_t>(length));
            MultiByteToWideChar(CP_UTF8, 0, part.data(), size, wide.data() + at, length);
        }
        if (end == std::string_view::npos) {
            break;
        }
        wide += L"\r\n";
        rest.remove_prefix(end + 1);
    }
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}
#else
// What the locale's name says, as POSIX orders the variables: "en_US.UTF-8", "C.utf8".
bool localeNameSaysUtf8() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            std::string name(value);
            std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
            return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
        }
    }
    return false;
}

bool localeIsUtf8() {
    // Ask the user's locale, then put the C locale back: nothing else in the tool is localised.
    // A static build, or a system without that locale's files, cannot load it; the
    // locale's name still says what the terminal shows.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return localeNameSaysUtf8();
    }
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}
#endif

}  // namespace

#ifdef _WIN32

void openClosedStandardStreams() {}

Console::Console() : sink_(isConsole(GetStdHandle(STD_OUTPUT_HANDLE)) ? Sink::WindowsConsole : Sink::Cp437) {
    // Only this process on the console means Windows opened it for this run alone; a shell,
    // a batch file or a parent program would be on it too.
    std::array<DWORD, 2> processes{};
    ownWindow_ = sink_ == Sink::WindowsConsole && isConsole(GetStdHandle(STD_INPUT_HANDLE)) &&
                 GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
}

void Console::write(std::string_view text) {
    if (sink_ != Sink::WindowsConsole) {
        // A text stream: each "\n" becomes CR LF on its way into the pipe or file.
        std::cout << toCp437(text) << std::flush;
        return;
    }
    writeToConsole(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void Console::complain(std::string_view text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (isConsole(error)) {
        writeToConsole(error, text);
        return;
    }
    std::cerr << text << std::flush;
}

// Said only by a console window that Windows opened for this run alone.
constexpr std::string_view kPressAnyKey = "\nPress any key to close this window.\n";

void Console::holdOwnWindow() {
    if (!ownWindow_) {
        return;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Keys pressed during the run must not close the window before the prompt is read.
    FlushConsoleInputBuffer(input);
    write(kPressAnyKey);
    INPUT_RECORD record{};
    DWORD count = 0;
    while (ReadConsoleInputW(input, &record, 1, &count) != 0) {
        if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
            break;
        }
    }
}

#else

void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free number, which is fd, since those below it are open
            // by now. Should it fail, the run goes on as it would have.
            static_cast<void>(::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY));
        }
    }
}

// A UTF-8 locale gets UTF-8 wherever the text goes: a terminal, or a pipe or file that a
// UTF-8 terminal or editor shows (`tavrelin | less`, the demo under a build tool). Without
// one, pipes and files keep the game's code page 437 bytes, which scripts compare, and a
// terminal gets ASCII, since such a terminal almost never shows code page 437.
Console::Console() : sink_(localeIsUtf8() ? Sink::Utf8 : isatty(STDOUT_FILENO) == 0 ? Sink::Cp437 : Sink::Ascii) {}

void Console::write(std::string_view text) {
    if (sink_ == Sink::Utf8) {
        std::cout << text << std::flush;
    } else if (sink_ == Sink::Ascii) {
        std::cout << toAscii(text) << std::flush;
    } else {
        std::cout << toCp437(text) << std::flush;
    }
}

void Console::complain(std::string_view text) {
    std::cerr << text << std::flush;
}

void Console::holdOwnWindow() {}

#endif

}  // namespace tavrelin

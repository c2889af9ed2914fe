// POSIX: standard output as a pipe, a file or a terminal, in the encoding the locale allows.
#include "console/console.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "run/banner.hpp"
#include "run/quoted_path.hpp"

namespace tavrelin {
namespace {

// Standard output and standard error are one terminal, pipe or file.
bool sameDestination() {
    struct stat output {};
    struct stat errors {};
    return ::fstat(STDOUT_FILENO, &output) == 0 && ::fstat(STDERR_FILENO, &errors) == 0 &&
           output.st_dev == errors.st_dev && output.st_ino == errors.st_ino;
}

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

std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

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
Console::Console()
    : sink_(localeIsUtf8()               ? Sink::Utf8
            : isatty(STDOUT_FILENO) == 0 ? Sink::Cp437
                                         : Sink::Ascii),
      sharedWithErrors_(sameDestination()),
      errorsOnScreen_(isatty(STDERR_FILENO) != 0) {
    // Only UTF-8 holds every language's letters, and a terminal outside it would show them
    // as "\x" escapes: the names of the variables say it, as the static build can load no
    // locale.
    if (sink_ == Sink::Utf8) {
        language_ =
            languageOfLocale(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), variable("LANGUAGE"));
    }
}

void Console::writeOutput(std::string_view text) {
    if (sink_ == Sink::Utf8) {
        std::cout << text << std::flush;
    } else if (sink_ == Sink::Ascii) {
        std::cout << toAscii(text) << std::flush;
    } else {
        std::cout << toCp437(text) << std::flush;
    }
}

void Console::writeErrors(const std::string& text) {
    // A terminal outside a UTF-8 locale may take a byte from 0x80 to 0x9F as a control (0x9B
    // starts a sequence as ESC [ does), and a name in UTF-8 holds such bytes.
    std::cerr << (sink_ != Sink::Utf8 && errorsOnScreen_ ? quotedPastAscii(text) : text) << std::flush;
}

void Console::holdOwnWindow() {}

}  // namespace tavrelin

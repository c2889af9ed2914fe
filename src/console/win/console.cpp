// Windows: standard output as a pipe or file or a console window, and the wait for a key.
#include "console/console.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <string>

#include "run/banner.hpp"

namespace tavrelin {
namespace {

// `text` with each line broken between words so that no row is wider than `width`
// characters: a console window cuts a longer line wherever its edge falls, in the middle of
// a folder's name too. A word too long for a row of its own still gets one.
std::string brokenBetweenWords(std::string_view text, std::size_t width) {
    const auto columns = [](std::string_view s) {
        // Characters, not bytes: UTF-8 continuation bytes take no column.
        return static_cast<std::size_t>(std::ranges::count_if(s, [](char c) { return (c & 0xC0) != 0x80; }));
    };
    std::string out;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        std::size_t used = 0;
        for (bool first = true; !line.empty(); first = false) {
            const std::size_t space = line.find(' ');
            const std::string_view word = line.substr(0, space);
            if (!first && used + 1 + columns(word) > width) {
                out += '\n';
                used = 0;
            } else if (!first) {
                out += ' ';
                ++used;
            }
            out += word;
            used += columns(word);
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
        if (end == std::string_view::npos) {
            break;
        }
        out += '\n';
        rest.remove_prefix(end + 1);
    }
    return out;
}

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
// Looked up at run time, so that the exe still starts on Windows XP, which has neither.
template <typename Function>
Function systemFunction(const wchar_t* module, const char* name) {
    const HMODULE loaded = GetModuleHandleW(module);
    return loaded == nullptr ? nullptr
                             : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, name)));
}

// Whether two handles are on one pipe, as `2>&1 | more` in cmd or `2>&1 | cat` in a POSIX
// shell leaves them: by the pipe's file ID where the pipe has one (Windows 8 on, and Wine),
// or else by both handles being one object, as duplicating one into the other makes them
// (Windows 10 from version 1607). Where neither can be asked, they count as two pipes.
bool samePipe(HANDLE output, HANDLE errors) {
    // FILE_ID_INFO, asked for as FileIdInfo, whose headers this build's Windows version hides.
    struct FileId {
        ULONGLONG volume;
        BYTE id[16];
    };
    constexpr int kFileIdInfo = 18;
    using FileInformation = BOOL(WINAPI*)(HANDLE, int, void*, DWORD);
    static const auto information = systemFunction<FileInformation>(L"kernel32.dll", "GetFileInformationByHandleEx");
    FileId a{};
    FileId b{};
    static constexpr BYTE kNoId[sizeof a.id]{};
    // An ID of zeros is none (a pipe that answers the question without one): the handles
    // are then compared as objects.
    if (information != nullptr && information(output, kFileIdInfo, &a, sizeof a) != 0 &&
        information(errors, kFileIdInfo, &b, sizeof b) != 0 &&
        (std::memcmp(a.id, kNoId, sizeof a.id) != 0 || std::memcmp(b.id, kNoId, sizeof b.id) != 0)) {
        return a.volume == b.volume && std::memcmp(a.id, b.id, sizeof a.id) == 0;
    }
    using CompareObjects = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = systemFunction<CompareObjects>(L"kernelbase.dll", "CompareObjectHandles");
    return compare != nullptr && compare(output, errors) != 0;
}

// A process has one console; files are the same when their volume and index are, pipes as
// samePipe tells.
bool sameDestination(HANDLE output, HANDLE errors) {
    if (isConsole(output) && isConsole(errors)) {
        return true;
    }
    const DWORD type = GetFileType(output);
    if (type != GetFileType(errors)) {
        return false;
    }
    if (type == FILE_TYPE_PIPE) {
        return samePipe(output, errors);
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return type == FILE_TYPE_DISK && GetFileInformationByHandle(output, &a) != 0 &&
           GetFileInformationByHandle(errors, &b) != 0 && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The console's code page (the system's OEM code page without a console), the one a
// redirected banner and a console's own programs use.
UINT consoleCodePage() {
    const UINT codePage = GetConsoleOutputCP();
    return codePage != 0 ? codePage : GetOEMCP();
}

// `text` in the console's code page if that has all its characters; otherwise UTF-8 as it is.
std::string inConsoleCodePage(std::string_view text) {
    const UINT codePage = consoleCodePage();
    if (codePage == CP_UTF8 || text.empty()) {
        return std::string(text);
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::string(text);
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    BOOL lost = FALSE;
    const int bytes =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &lost);
    if (bytes <= 0 || lost != FALSE) {
        return std::string(text);
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace

void openClosedStandardStreams() {}

Console::Console()
    : sink_(isConsole(GetStdHandle(STD_OUTPUT_HANDLE)) ? Sink::WindowsConsole : Sink::Cp437),
      sharedWithErrors_(sameDestination(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE))),
      errorsOnScreen_(isConsole(GetStdHandle(STD_ERROR_HANDLE))) {
    // Only this process on the console means Windows opened it for this run alone; a shell,
    // a batch file or a parent program would be on it too.
    std::array<DWORD, 2> processes{};
    ownWindow_ = sink_ == Sink::WindowsConsole && isConsole(GetStdHandle(STD_INPUT_HANDLE)) &&
                 GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) == 1;
    // A console window shows every language; a pipe or a file gets bytes in the code page,
    // which must hold the language's letters.
    const Language spoken = languageOfWindows(GetUserDefaultUILanguage());
    const UINT codePage = consoleCodePage();
    language_ = errorsOnScreen_ || (codePage <= 0xFFFF && codePageHolds(static_cast<std::uint16_t>(codePage), spoken))
                    ? spoken
                    : Language::English;
}

void Console::writeOutput(std::string_view text) {
    if (sink_ != Sink::WindowsConsole) {
        // A text stream: each "\n" becomes CR LF on its way into the pipe or file.
        std::cout << toCp437(text) << std::flush;
        return;
    }
    writeToConsole(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void Console::writeErrors(const std::string& line) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (isConsole(error)) {
        // One column short of the width: a row that fills it leaves the cursor at the start
        // of the next, and the line end would add an empty row.
        CONSOLE_SCREEN_BUFFER_INFO info{};
        const bool known = GetConsoleScreenBufferInfo(error, &info) != 0 && info.dwSize.X > 1;
        writeToConsole(error, known ? brokenBetweenWords(line, static_cast<std::size_t>(info.dwSize.X - 1)) : line);
        return;
    }
    std::cerr << inConsoleCodePage(line) << std::flush;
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

}  // namespace tavrelin

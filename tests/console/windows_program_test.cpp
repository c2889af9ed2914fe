// tavrelin.exe as Windows meets it: its own console window or cmd's, its version resource, its manifest.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run/banner.hpp"
#include "run/words.hpp"
#include "scratch.hpp"
#include "tool.hpp"

namespace fs = std::filesystem;
using tavrelin::test::entries;
using tavrelin::test::hostPath;
using tavrelin::test::hostShell;
using tavrelin::test::kTool;
using tavrelin::test::readFile;
using tavrelin::test::ScratchDir;
using tavrelin::test::writeFile;

namespace {

// A child process, ended if it is still running when the test is over.
class WindowChild {
public:
    explicit WindowChild(std::wstring command, const fs::path& dir) {
        // Wine now and then refuses a new console while another test program on the same
        // wineserver opens and closes many: tried again a few times, the last error kept.
        for (int attempt = 0; attempt < 5 && !created_; ++attempt) {
            if (attempt > 0) {
                Sleep(200);
            }
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            created_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                      dir.c_str(), &startup, &info_) != 0;
            error_ = created_ ? 0 : GetLastError();
        }
    }
    ~WindowChild() {
        if (created_) {
            TerminateProcess(info_.hProcess, 99);
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
        }
    }
    WindowChild(const WindowChild&) = delete;
    WindowChild& operator=(const WindowChild&) = delete;

    bool created() const { return created_; }
    // Why the last try to start it failed.
    DWORD error() const { return error_; }
    DWORD id() const { return info_.dwProcessId; }

    // True if the process ended within `milliseconds`.
    bool endsWithin(DWORD milliseconds) const {
        return WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }

    DWORD exitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    bool created_ = false;
    DWORD error_ = 0;
    PROCESS_INFORMATION info_{};
};

// What the child's console window shows, one string per row up to the cursor, trailing blanks
// cut; and the console's output code page. Attaches to the console only while it reads.
struct Screen {
    std::vector<std::wstring> rows;
    UINT codePage = 0;
    std::size_t width = 0;

    // The rows as the lines written: a row that fills the width goes on in the next.
    std::wstring lines() const {
        std::wstring all;
        for (const std::wstring& r : rows) {
            all += r;
            if (r.size() < width) {
                all += L'\n';
            }
        }
        return all;
    }

    bool has(const std::wstring& row) const {
        for (const std::wstring& r : rows) {
            if (r == row) {
                return true;
            }
        }
        return false;
    }
};

// Runs `use` on one of the child's console devices ("CONOUT$", "CONIN$"), attached to its
// console only for as long as that takes. False if the console or the device cannot be had.
template <typename Use>
bool onChildConsole(DWORD process, const wchar_t* device, Use use) {
    FreeConsole();
    if (AttachConsole(process) == 0) {
        return false;
    }
    const HANDLE handle = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    const bool done = handle != INVALID_HANDLE_VALUE && use(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    FreeConsole();
    return done;
}

Screen readScreen(DWORD process) {
    Screen screen;
    onChildConsole(process, L"CONOUT$", [&](HANDLE out) {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (GetConsoleScreenBufferInfo(out, &info) == 0) {
            return false;
        }
        screen.codePage = GetConsoleOutputCP();
        screen.width = static_cast<std::size_t>(info.dwSize.X);
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
            std::wstring text = row.substr(0, read);
            text.erase(text.find_last_not_of(L' ') + 1);
            screen.rows.push_back(text);
        }
        return true;
    });
    return screen;
}

// Presses and releases a key in the child's console.
bool pressKey(DWORD process) {
    return onChildConsole(process, L"CONIN$", [](HANDLE in) {
        INPUT_RECORD keys[2]{};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
        }
        DWORD written = 0;
        return WriteConsoleInputW(in, keys, 2, &written) != 0 && written == 2;
    });
}

std::wstring boxRow(wchar_t left, wchar_t right) {
    return left + std::wstring(40, L'\u2500') + right;
}

// `text` centred between the box's two sides.
std::wstring boxed(std::wstring_view text) {
    const std::size_t left = (40 - text.size()) / 2;
    return L'\u2502' + std::wstring(left, L' ') + std::wstring(text) + std::wstring(40 - text.size() - left, L' ') +
           L'\u2502';
}

const std::wstring kPrompt = L"Press any key to close this window.";

// `text` with its line ends as blanks: what the window shows once it has broken a long line
// between words to fit, compared word by word.
std::wstring inWords(std::wstring text) {
    std::ranges::replace(text, L'\n', L' ');
    return text;
}

// The code page that CTest gave this run's console through the locale (437 unless set).
UINT expectedCodePage() {
    wchar_t value[16]{};
    return GetEnvironmentVariableW(L"TAVRELIN_CONSOLE_CP", value, 16) != 0 ? std::stoul(value) : 437;
}

// Starts tavrelin.exe in a console of its own, waits until it is waiting for a key, and
// returns what its window shows then. The test reads the screen only after the run's
// console check at the start: attaching to read it adds a process to the console.
Screen runUntilPrompt(WindowChild& child, const fs::path& done) {
    Screen screen;
    for (int i = 0; i < 300 && !child.endsWithin(0); ++i) {
        if (done.empty() ? i >= 20 : fs::exists(done)) {
            screen = readScreen(child.id());
            if (screen.has(kPrompt)) {
                break;
            }
        }
        Sleep(100);
    }
    return screen;
}

TEST(WindowsProgram, OwnWindowShowsBoxAndWaitsForKey) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "headM7RoneM7Rtwo");
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    const Screen screen = runUntilPrompt(child, dir.path() / "MISSIONS" / "almap02.alm");

    EXPECT_EQ(screen.codePage, expectedCodePage());
    EXPECT_TRUE(screen.has(boxRow(L'\u250C', L'\u2510')));
    EXPECT_TRUE(screen.has(boxed(L"Tavrelin v." TAVRELIN_VERSION_W)));
    EXPECT_TRUE(screen.has(boxRow(L'\u251C', L'\u2524')));
    EXPECT_TRUE(screen.has(boxed(L"Run this tool from your game directory")));
    EXPECT_TRUE(screen.has(boxRow(L'\u2514', L'\u2518')));
    EXPECT_TRUE(screen.has(L"Extracting in progress... Done!"));
    // How many, and the folder, in the window that closes once a key is pressed: the folder
    // on a line of its own where both do not fit the window's 80 columns, and compared word
    // by word, since the window breaks a line longer than its width.
    const std::wstring count = L"tavrelin: 2 missions written to";
    const std::wstring folder = dir.path().wstring() + L"\\MISSIONS";
    const std::wstring counted = L"Extracting in progress... Done!\n" +
                                 (count.size() + 1 + folder.size() < 80 ? count + L" " : count + L"\ntavrelin: ") +
                                 folder + L"\n\n" + kPrompt + L"\n";
    EXPECT_NE(inWords(screen.lines()).find(inWords(counted)), std::wstring::npos) << fs::path(screen.lines()).string();
    ASSERT_TRUE(screen.has(kPrompt)) << "no prompt for a key";
    ASSERT_GE(screen.rows.size(), 3u);
    EXPECT_EQ(screen.rows[screen.rows.size() - 3], L"") << "a blank line before the prompt";

    EXPECT_FALSE(child.endsWithin(500)) << "the window closed without a key";
    ASSERT_TRUE(pressKey(child.id()));
    ASSERT_TRUE(child.endsWithin(10000)) << "a key did not close the window";
    EXPECT_EQ(child.exitCode(), 0u);
    EXPECT_EQ(readFile(dir.path() / "MISSIONS" / "almap02.alm"), "M7Rtwo");
}

TEST(WindowsProgram, FailureStaysReadableUntilKey) {
    ScratchDir dir;
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    const Screen screen = runUntilPrompt(child, {});

    EXPECT_TRUE(screen.has(boxRow(L'\u250C', L'\u2510')));
    EXPECT_TRUE(screen.has(L"No SCENARIO.RES found. Terminating..."));
    ASSERT_TRUE(screen.has(kPrompt)) << "no prompt for a key";
    // Where it looked, and what to do, between the message and the prompt.
    const std::wstring said =
        L"No SCENARIO.RES found. Terminating...\ntavrelin: no scenario.res in " + dir.path().wstring() +
        L"\ntavrelin: run this tool from the game's directory, the one with scenario.res\n\n" + kPrompt + L"\n";
    EXPECT_NE(inWords(screen.lines()).find(inWords(said)), std::wstring::npos) << fs::path(screen.lines()).string();
    EXPECT_FALSE(child.endsWithin(500)) << "the window closed without a key";
    ASSERT_TRUE(pressKey(child.id()));
    ASSERT_TRUE(child.endsWithin(10000)) << "a key did not close the window";
    EXPECT_EQ(child.exitCode(), 1u);
}

TEST(WindowsProgram, FailureReasonShowsAboveThePrompt) {
    // A directory at a mission's name: the message, then what is there, from standard error.
    ScratchDir dir;
    fs::create_directories(dir.path() / "MISSIONS" / "almap02.alm");
    writeFile(dir.path() / "scenario.res", "M7RoneM7RtwoM7Rthree");
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    const Screen screen = runUntilPrompt(child, {});
    ASSERT_TRUE(screen.has(kPrompt)) << "no prompt for a key";
    std::size_t message = screen.rows.size();
    std::size_t reason = screen.rows.size();
    for (std::size_t i = 0; i < screen.rows.size(); ++i) {
        if (screen.rows[i] == L"Destination file can not be created. Terminating...") {
            message = i;
        } else if (screen.rows[i].starts_with(L"tavrelin: MISSIONS\\almap02.alm is a folder, ")) {
            reason = i;
        }
    }
    EXPECT_LT(message, reason) << "the message, then the reason";
    EXPECT_LT(reason, screen.rows.size()) << "no reason on the screen";
    ASSERT_TRUE(pressKey(child.id()));
    ASSERT_TRUE(child.endsWithin(10000));
    EXPECT_EQ(child.exitCode(), 1u);
}

// A folder inside the ZIP as Explorer opens it, in a folder of C:\ of this test's own that
// goes with everything in it when the object does, however the test ends.
struct InsideZip {
    explicit InsideZip(const std::string& name)
        : top(fs::path(L"C:\\") / (name + "-" + std::to_string(GetCurrentProcessId()))),
          dir(top / "Temp" / "Temp1_tavrelin-1.1-windows-x86.zip") {
        fs::create_directories(dir);
    }
    ~InsideZip() {
        std::error_code ec;
        fs::remove_all(top, ec);
    }
    InsideZip(const InsideZip&) = delete;
    InsideZip& operator=(const InsideZip&) = delete;

    const fs::path top;
    const fs::path dir;
};

// What a run in a window of its own in `dir` showed at its prompt for a key, and how it ended
// once the key was pressed.
struct WindowRun {
    Screen screen;
    DWORD exitCode = 0;
};
void runInWindowUntilKey(const fs::path& dir, WindowRun& run) {
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir);
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    run.screen = runUntilPrompt(child, {});
    ASSERT_TRUE(pressKey(child.id()));
    EXPECT_TRUE(child.endsWithin(10000));
    run.exitCode = child.exitCode();
}

TEST(WindowsProgram, LongReasonBreaksBetweenWords) {
    // Started inside the ZIP as Explorer opens it: the folder's long name gets a row of its
    // own rather than being cut at the window's edge, and the advice breaks between words.
    const InsideZip zip("tavrelin-test");
    const fs::path& dir = zip.dir;
    WindowRun run;
    ASSERT_NO_FATAL_FAILURE(runInWindowUntilKey(dir, run));
    const Screen& screen = run.screen;
    ASSERT_TRUE(screen.has(kPrompt)) << "no prompt for a key";
    const auto message = std::ranges::find(screen.rows, L"No SCENARIO.RES found. Terminating...");
    const auto prompt = std::ranges::find(screen.rows, kPrompt);
    ASSERT_LT(message + 4, prompt);
    const std::vector<std::wstring> said(message + 1, prompt - 1);
    for (const std::wstring& row : said) {
        EXPECT_LT(row.size(), screen.width) << "a row that runs to the edge: " << fs::path(row).string();
    }
    EXPECT_EQ(said[0], L"tavrelin: no scenario.res in");
    EXPECT_EQ(said[1], dir.wstring());
    std::wstring advice;
    for (std::size_t i = 2; i < said.size(); ++i) {
        advice += (i > 2 ? L" " : L"") + said[i];
    }
    EXPECT_EQ(advice,
              L"tavrelin: this tool was started inside its ZIP: unpack the ZIP into the game directory first, "
              L"the one with scenario.res, and run it there");
    EXPECT_EQ(run.exitCode, 1u);
}

// Standard output and standard error of tavrelin.exe run in `dir` through cmd, as pipes and
// files get them, with "\n" as CR LF.
struct Piped {
    std::string output;
    std::string errors;
    int status = -1;
};
Piped runPiped(const fs::path& dir) {
    Piped piped;
    const fs::path errors = fs::temp_directory_path() / ("tavrelin-errors-" + std::to_string(GetCurrentProcessId()));
    const fs::path saved = fs::current_path();
    fs::current_path(dir);
    const std::wstring command = L"\"\"" + kTool.wstring() + L"\" 2>\"" + errors.wstring() + L"\"\"";
    FILE* pipe = nullptr;
    for (int attempt = 0; attempt < 3 && pipe == nullptr; ++attempt) {
        pipe = _wpopen(command.c_str(), L"rb");
    }
    if (pipe != nullptr) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            piped.output.append(buffer, n);
        }
        piped.status = _pclose(pipe);
    }
    fs::current_path(saved);
    piped.errors = readFile(errors).value_or("");
    std::error_code ec;
    fs::remove(errors, ec);
    return piped;
}

std::string withCrLf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

std::wstring wide(std::string_view text) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                            out.data(), static_cast<int>(out.size()))));
    return out;
}

TEST(WindowsProgram, LanguageOfTheUserShowsInItsWindowAndInAPipeWhereTheCodePageHoldsIt) {
    // The lines on standard error in the user's display language (CTest sets it through the
    // locale, English unless it says otherwise): in a window always, broken between words;
    // into a pipe as bytes of the console's code page where that holds its letters, else in
    // English. Standard output is the same bytes in every language.
    using tavrelin::Language;
    using tavrelin::Word;
    const Language spoken = tavrelin::languageOfWindows(GetUserDefaultUILanguage());
    wchar_t expected[16]{};
    if (GetEnvironmentVariableW(L"TAVRELIN_LANGUAGE", expected, 16) != 0) {
        ASSERT_EQ(static_cast<int>(spoken), std::stoi(expected)) << "Wine took another language from the locale";
    }
    const InsideZip zip("tavrelin-language");
    const fs::path& dir = zip.dir;
    WindowRun run;
    ASSERT_NO_FATAL_FAILURE(runInWindowUntilKey(dir, run));
    const Screen& screen = run.screen;
    const Piped piped = runPiped(dir);

    const std::string named = dir.string();
    const auto lines = [&](Language language) {
        return tavrelin::words(language, Word::NoScenario, {{"directory", named}}) + "\n" +
               tavrelin::words(language, Word::InsideZip, {});
    };
    ASSERT_TRUE(screen.has(kPrompt)) << "no prompt for a key";
    const auto message = std::ranges::find(screen.rows, L"No SCENARIO.RES found. Terminating...");
    const auto prompt = std::ranges::find(screen.rows, kPrompt);
    ASSERT_LT(message + 2, prompt);
    std::wstring shown;
    for (auto row = message + 1; row + 1 < prompt; ++row) {
        EXPECT_LT(row->size(), screen.width) << "a row that runs to the edge";
        shown += (shown.empty() ? L"" : L" ") + *row;
    }
    std::string windowSaid = lines(spoken);
    windowSaid = "tavrelin: " + windowSaid.replace(windowSaid.find('\n'), 1, "\ntavrelin: ");
    EXPECT_EQ(shown, inWords(wide(windowSaid))) << fs::path(screen.lines()).string();

    const UINT codePage = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetOEMCP();
    const Language inPipe =
        tavrelin::codePageHolds(static_cast<std::uint16_t>(codePage), spoken) ? spoken : Language::English;
    std::string text = lines(inPipe);
    const std::wstring line = wide("tavrelin: " + text.replace(text.find('\n'), 1, "\ntavrelin: "));
    std::string bytes(line.size() * 2, '\0');
    bytes.resize(
        static_cast<std::size_t>(WideCharToMultiByte(codePage, 0, line.data(), static_cast<int>(line.size()),
                                                     bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr)));
    EXPECT_EQ(piped.errors, withCrLf(bytes + "\n")) << codePage;
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.output, withCrLf(tavrelin::toCp437(tavrelin::banner() + std::string(tavrelin::kInputMissing))));
}

// Sends Ctrl-C to every process on the child's console, this one too while it is attached.
bool pressCtrlC(const WindowChild& child) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent =
        onChildConsole(child.id(), L"CONIN$", [](HANDLE) { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; });
    SetConsoleCtrlHandler(nullptr, FALSE);
    return sent;
}

// A resource file whose second mission is 3 GiB of a sparse file: long enough to be
// interrupted in.
bool writeLongSecondMission(const fs::path& dir) {
    const fs::path input = dir / "scenario.res";
    writeFile(input, "M7RoneM7R");
    return hostShell("truncate -s 3G '" + hostPath(input) + "'");
}

// Waits, ten seconds at most, until the run in `dir` writes its second mission.
bool writingSecondMission(const fs::path& dir) {
    const fs::path part = dir / "MISSIONS" / ".almap02.alm.part";
    for (int i = 0; i < 1000 && !fs::exists(part); ++i) {
        Sleep(10);
    }
    return fs::exists(part);
}

TEST(WindowsProgram, CtrlCInOwnWindowLeavesNothing) {
    ScratchDir dir;
    ASSERT_TRUE(writeLongSecondMission(dir.path()));
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    ASSERT_TRUE(writingSecondMission(dir.path()));
    ASSERT_TRUE(pressCtrlC(child));
    ASSERT_TRUE(child.endsWithin(10000)) << "Ctrl-C did not end the run";
    EXPECT_EQ(child.exitCode(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(entries(dir.path() / "MISSIONS"), std::vector<std::string>{"almap01.alm"});
}

TEST(WindowsProgram, CtrlCAfterALinkIsSwappedInDeletesNothingItLeadsTo) {
    // Another user renames a link to a file outside MISSIONS onto the temporary being written,
    // and then Ctrl-C comes: the handler deletes the name only while it is still the run's
    // file, since under Wine DeleteFileW on a link made on the host deletes what it leads to.
    ScratchDir dir;
    ASSERT_TRUE(writeLongSecondMission(dir.path()));
    writeFile(dir.path() / "keep.alm", "keep");
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    ASSERT_TRUE(writingSecondMission(dir.path()));
    ASSERT_TRUE(hostShell("cd '" + hostPath(dir.path() / "MISSIONS") +
                          "' && ln -s ../keep.alm e && mv -T e .almap02.alm.part"));
    ASSERT_TRUE(pressCtrlC(child));
    ASSERT_TRUE(child.endsWithin(10000)) << "Ctrl-C did not end the run";
    EXPECT_EQ(child.exitCode(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(readFile(dir.path() / "keep.alm"), "keep");
    EXPECT_EQ(readFile(dir.path() / "MISSIONS" / "almap01.alm"), "M7RoneM7R");
}

TEST(WindowsProgram, CtrlCAtAnyMomentLeavesNoUnfinishedMission) {
    // Many small missions, so that a Ctrl-C lands while a file is being created, written,
    // renamed or removed; the handler's thread must wait for the handler lock at each. Whatever the
    // moment, the missions before it are there, whole, and nothing else.
    constexpr int kMissions = 1500;
    std::string input;
    std::vector<std::string> names;
    std::vector<std::string> missions;
    for (int i = 0; i < kMissions; ++i) {
        const std::string body = std::string(200, static_cast<char>('a' + i % 26));
        input += "M7R" + body;
        missions.push_back("M7R" + body + (i + 1 < kMissions ? "M7R" : ""));
        names.push_back((i < 9 ? "almap0" : "almap") + std::to_string(i + 1) + ".alm");
    }
    std::mt19937 random(20261223);
    std::uniform_int_distribution<DWORD> moment(0, 1000);
    for (int trial = 0; trial < 20; ++trial) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", input);
        WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
        ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
        // Counted from when the run has its console and is about to write missions.
        for (int i = 0; i < 1000 && !fs::exists(dir.path() / "MISSIONS"); ++i) {
            Sleep(5);
        }
        const DWORD after = moment(random);
        Sleep(after);
        ASSERT_TRUE(pressCtrlC(child)) << "after " << after << " ms";
        ASSERT_TRUE(child.endsWithin(10000)) << "Ctrl-C did not end the run, after " << after << " ms";
        EXPECT_EQ(child.exitCode(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << "after " << after << " ms";
        const std::vector<std::string> present = entries(dir.path() / "MISSIONS");
        std::vector<std::string> first(
            names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(present.size(), names.size())));
        std::ranges::sort(first);
        EXPECT_EQ(present, first) << "after " << after << " ms";
        for (std::size_t i = 0; i < names.size() && i < present.size(); ++i) {
            EXPECT_TRUE(readFile(dir.path() / "MISSIONS" / names[i]) == missions[i])
                << names[i] << " is not whole, after " << after << " ms";
        }
    }
}

bool runningUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

TEST(WindowsProgram, ClosingTheWindowLeavesNoUnfinishedMission) {
    ScratchDir dir;
    ASSERT_TRUE(writeLongSecondMission(dir.path()));
    WindowChild child(L"\"" + kTool.wstring() + L"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    ASSERT_TRUE(writingSecondMission(dir.path()));
    HWND window = nullptr;
    ASSERT_TRUE(onChildConsole(child.id(), L"CONOUT$", [&](HANDLE) {
        window = GetConsoleWindow();
        return window != nullptr;
    })) << "the console has no window";
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(child.endsWithin(10000)) << "closing the window did not end the run";
    if (runningUnderWine() && child.exitCode() == 0) {
        GTEST_SKIP() << "Wine's console delivers no CTRL_CLOSE_EVENT when its window closes: it ends the "
                        "processes on it with status 0, so the handler never runs";
    }
    EXPECT_EQ(child.exitCode(), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(entries(dir.path() / "MISSIONS"), std::vector<std::string>{"almap01.alm"});
}

TEST(WindowsProgram, ConsoleSharedWithCmdDoesNotWait) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7Rshared");
    WindowChild child(L"cmd /c \"\"" + kTool.wstring() + L"\"\"", dir.path());
    ASSERT_TRUE(child.created()) << "CreateProcessW: " << child.error();
    ASSERT_TRUE(child.endsWithin(30000)) << "tavrelin waited for a key in a console shared with cmd";
    EXPECT_EQ(child.exitCode(), 0u);
    EXPECT_EQ(readFile(dir.path() / "MISSIONS" / "almap01.alm"), "M7Rshared");
}

// A string of the version resource's U.S. English, Unicode block.
std::wstring versionString(const std::vector<char>& info, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = L"\\StringFileInfo\\040904B0\\" + name;
    if (VerQueryValueW(info.data(), key.c_str(), &value, &length) == 0 || length == 0) {
        return L"<missing>";
    }
    return static_cast<const wchar_t*>(value);
}

TEST(WindowsProgram, VersionResourceFollowsProjectVersion) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(kTool.c_str(), &handle);
    ASSERT_NE(size, 0u) << "tavrelin.exe has no version resource";
    std::vector<char> info(size);
    ASSERT_NE(GetFileVersionInfoW(kTool.c_str(), 0, size, info.data()), 0);
    EXPECT_EQ(versionString(info, L"ProductName"), L"Tavrelin");
    EXPECT_EQ(versionString(info, L"OriginalFilename"), L"tavrelin.exe");
    EXPECT_EQ(versionString(info, L"FileVersion"), TAVRELIN_VERSION_W);
    EXPECT_EQ(versionString(info, L"ProductVersion"), TAVRELIN_VERSION_W);
    EXPECT_NE(versionString(info, L"FileDescription"), L"<missing>");
    EXPECT_NE(versionString(info, L"LegalCopyright"), L"<missing>");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
    const std::wstring version =
        std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(version, std::wstring(TAVRELIN_VERSION_W).substr(0, version.size()));
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
}

// The exe's application manifest, empty if it has none.
std::string toolManifest() {
    const HMODULE exe = LoadLibraryExW(kTool.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (exe == nullptr) {
        return {};
    }
    // CREATEPROCESS_MANIFEST_RESOURCE_ID in RT_MANIFEST.
    std::string manifest;
    if (const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        const auto* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
        manifest.assign(data, SizeofResource(exe, found));
    }
    FreeLibrary(exe);
    return manifest;
}

TEST(WindowsProgram, ManifestAsksForNoElevationOnVistaTo11) {
    const std::string manifest = toolManifest();
    ASSERT_FALSE(manifest.empty()) << "tavrelin.exe has no application manifest";
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find(R"(version=")" TAVRELIN_VERSION), std::string::npos);
    for (const char* os : {"e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                           "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                           "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}) {
        EXPECT_NE(manifest.find(os), std::string::npos) << "supportedOS " << os;
    }
}

TEST(WindowsProgram, ManifestNamesTheArchitectureOfTheExesHeader) {
    // Windows refuses to start an exe whose manifest names another architecture; Wine does not
    // look, so the test compares the two itself.
    const std::string exe = readFile(kTool).value_or("");
    std::uint32_t header = 0;
    std::uint16_t machine = 0;
    ASSERT_GT(exe.size(), 0x40u);
    std::memcpy(&header, exe.data() + 0x3c, sizeof header);
    ASSERT_LT(std::size_t{header} + 6, exe.size());
    std::memcpy(&machine, exe.data() + header + 4, sizeof machine);
    const char* architecture = machine == IMAGE_FILE_MACHINE_AMD64  ? "amd64"
                               : machine == IMAGE_FILE_MACHINE_I386 ? "x86"
                                                                    : "unknown";
    EXPECT_NE(toolManifest().find(std::string(R"(processorArchitecture=")") + architecture + '"'), std::string::npos)
        << "machine " << machine;
}

TEST(WindowsProgram, IconComesInEverySizeExplorerShows) {
    // The first icon group is the exe's icon in Explorer, on the taskbar and in Alt-Tab.
    EXPECT_EQ(ExtractIconExW(kTool.c_str(), -1, nullptr, nullptr, 0), 1u) << "icon groups";
    const HMODULE exe = LoadLibraryExW(kTool.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    const HRSRC group = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr) << "tavrelin.exe has no icon group";
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(exe, group)));
    ASSERT_NE(directory, nullptr);
    // The group's entries, 14 bytes each after a 6-byte header; a width of 0 means 256.
    std::vector<int> sizes;
    const int count = directory[4] | directory[5] << 8;
    for (int i = 0; i < count; ++i) {
        const BYTE width = directory[6 + 14 * i];
        sizes.push_back(width == 0 ? 256 : width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
    for (const int size : sizes) {
        // The image Windows picks for `size` is drawn for it, and Windows can read it (256 is a PNG).
        const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        const HRSRC image = FindResourceW(exe, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        ASSERT_NE(image, nullptr) << size;
        auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(exe, image)));
        const HICON icon =
            CreateIconFromResourceEx(bytes, SizeofResource(exe, image), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << size;
        DestroyIcon(icon);
    }
    FreeLibrary(exe);
}

}  // namespace

// The built program's text in pipes and terminals: the box in each locale, a reader that goes away.
#include "tool_run.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace tavrelin::test;

namespace {

#ifndef _WIN32
// Runs the tool with a terminal as standard output, under the given locale; with
// `noLocaleFiles`, glibc finds no locale files to load, as for a static build.
// The tool's output on a pseudo-terminal, with LC_ALL set to `locale`, or with LANG, LC_ALL
// and LC_CTYPE all unset when it is null.
// With `errorsToo`, standard error is the terminal as well, as in a shell; `status` is the
// exit status expected.
std::string runInTerminal(const fs::path& dir, const char* locale, bool noLocaleFiles = false, bool errorsToo = false,
                          int status = 0) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const std::string slave = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);
        const bool localeSet = locale != nullptr
                                   ? setenv("LC_ALL", locale, 1) == 0
                                   : unsetenv("LC_ALL") == 0 && unsetenv("LC_CTYPE") == 0 && unsetenv("LANG") == 0;
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || (errorsToo && dup2(fd, STDERR_FILENO) < 0) ||
            chdir(dir.c_str()) != 0 || !localeSet || (noLocaleFiles && setenv("LOCPATH", "/nonexistent", 1) != 0)) {
            _exit(127);
        }
        execl(kTool.c_str(), kTool.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == status) << "raw status " << raw;
    return output;
}
#endif

// Each line of `errors` starts with "tavrelin: " and holds no control character but its end
// (CR LF on Windows): a folder's name can neither start a line of its own nor drive the
// terminal.
void expectOnlyItsOwnLines(const std::string& errors, const std::string& what) {
    EXPECT_TRUE(errors.ends_with('\n')) << what << errors;
    for (std::size_t start = 0, end = 0; start < errors.size(); start = end + 1) {
        end = std::min(errors.find('\n', start), errors.size());
        std::string line = errors.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        EXPECT_TRUE(line.starts_with("tavrelin: ")) << what << ": " << line;
        EXPECT_TRUE(
            std::ranges::none_of(line, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            << what << ": " << line;
    }
}

TEST(Terminals, ReaderThatGoesAwayStopsNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "needs SIGPIPE";
#else
    // `tavrelin | true`: standard output is a pipe whose reader has gone.
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(fds[1], STDOUT_FILENO) < 0 || chdir(dir.path().c_str()) != 0) {
            _exit(127);
        }
        execl(kTool.c_str(), kTool.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "raw status " << status;
    EXPECT_EQ(missionFiles(dir.path() / "MISSIONS"), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
#endif
}

TEST(Terminals, PipeGetsUtf8UnderAUtf8Locale) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows pipes always get code page 437";
#else
    // `tavrelin | less` on a Linux desktop; without a UTF-8 locale, today's bytes.
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "");
    std::string utf8 = cp437Banner();
    for (const auto& [cp437, character] : std::initializer_list<std::pair<char, const char*>>{{'\xDA', "\u250C"},
                                                                                              {'\xC4', "\u2500"},
                                                                                              {'\xBF', "\u2510"},
                                                                                              {'\xB3', "\u2502"},
                                                                                              {'\xC3', "\u251C"},
                                                                                              {'\xB4', "\u2524"},
                                                                                              {'\xC0', "\u2514"},
                                                                                              {'\xD9', "\u2518"}}) {
        for (std::size_t at; (at = utf8.find(cp437)) != std::string::npos;) {
            utf8.replace(at, 1, character);
        }
    }
    struct Case {
        const char* environment;
        bool utf8;
    };
    const std::string utf8Done = utf8 + kScanStart + kDone;
    const std::string cp437Done = cp437Banner() + kScanStart + kDone;
    for (const Case& c :
         {Case{"LC_ALL=C.UTF-8", true}, Case{"LC_ALL= LC_CTYPE= LANG=en_US.UTF-8 LOCPATH=/none", true},
          Case{"LC_ALL=C", false}, Case{"LC_ALL=POSIX", false}, Case{"-u LC_ALL -u LC_CTYPE -u LANG", false}}) {
        const Outcome r =
            run("/usr/bin/env", dir.path(), std::string(" ") + c.environment + " '" + kTool.string() + "'");
        EXPECT_EQ(r.status, 0) << c.environment;
        EXPECT_EQ(r.console, c.utf8 ? utf8Done : cp437Done) << c.environment;
    }
#endif
}

TEST(Terminals, TerminalGetsTheBoxItsLocaleCanShow) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal";
#else
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "");
    std::string utf8Top = "\xE2\x94\x8C";
    for (int i = 0; i < 40; ++i) {
        utf8Top += "\xE2\x94\x80";
    }
    utf8Top += "\xE2\x94\x90";
    // A UTF-8 locale that loads, and one whose files are missing: its name still counts.
    for (const bool noLocaleFiles : {false, true}) {
        const std::string utf8 = runInTerminal(dir.path(), noLocaleFiles ? "en_US.UTF-8" : "C.UTF-8", noLocaleFiles);
        EXPECT_NE(utf8.find(utf8Top), std::string::npos) << noLocaleFiles;
        EXPECT_NE(utf8.find("\xE2\x94\x94"), std::string::npos) << noLocaleFiles;
        EXPECT_EQ(utf8.find('\xDA'), std::string::npos) << noLocaleFiles;
    }

    // No locale at all, the C locale, and a Latin-1 one: ASCII, in the same columns.
    const struct {
        const char* locale;
        bool noLocaleFiles;
    } asciiCases[] = {{nullptr, false}, {"C", false}, {"POSIX", false}, {"de_DE.ISO-8859-1", true}};
    const std::string expected = asciiBanner() + kScanStart + kDone;
    const std::string top = "\n+" + std::string(40, '-') + "+\n";
    for (const auto& c : asciiCases) {
        const std::string what = c.locale != nullptr ? c.locale : "no locale";
        // The terminal turns each line end into CR LF.
        std::string shown;
        for (const char ch : runInTerminal(dir.path(), c.locale, c.noLocaleFiles)) {
            if (ch != '\r') {
                shown += ch;
            }
        }
        EXPECT_EQ(shown, expected) << what;
        EXPECT_NE(shown.find(top), std::string::npos) << what;
        std::size_t boxLines = 0;
        for (std::size_t start = 0, end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(shown.data() + start, end - start);
            if (line.starts_with('+') || line.starts_with('|')) {
                EXPECT_EQ(line.size(), 42u) << what << ": " << line;
                ++boxLines;
            }
        }
        EXPECT_EQ(boxLines, 11u) << what;
        EXPECT_EQ(shown.find_first_of("\xB3\xC4\xDA"), std::string::npos) << what;
    }
#endif
}

TEST(Terminals, TerminalIsToldHowManyMissionsWentWhere) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal; the console window's case is WindowsProgram's";
#else
    // After Done!, on the terminal only: standard error into a file or a pipe gets nothing
    // new, as every other case shows. Nothing is counted after a failure.
    struct Case {
        const char* what;
        std::string input;
        bool fileNamedMissions;
        std::vector<std::string> old;
        std::string said;  // with @ for the folder's full path
        int status = 0;
    };
    const Case cases[] = {
        {"two", "M7RoneM7Rtwo", false, {}, "tavrelin: 2 missions written to @/MISSIONS\n"},
        {"one", "M7Rone", false, {}, "tavrelin: 1 mission written to @/MISSIONS\n"},
        {"beside scenario.res", "M7Rone", true, {}, "tavrelin: 1 mission written to @\n"},
        {"and one from before",
         "M7Rone",
         false,
         {"almap02.alm"},
         "tavrelin: 1 mission written to @/MISSIONS\n"
         "tavrelin: MISSIONS keeps 1 mission not from this scenario.res:\ntavrelin: almap02.alm\n"},
        {"none", "", false, {}, "tavrelin: scenario.res holds no mission mark, so no mission was written\n"},
        {"a failure", "M7RoneM7Rtwo", false, {"almap02.alm/"}, "", 1},
    };
    const std::string done = asciiBanner() + kScanStart + kDone;
    const std::string failed = asciiBanner() + kScanStart + kDestinationFailed;
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", c.input);
        if (c.fileNamedMissions) {
            writeFile(dir.path() / "MISSIONS", "a file");
        }
        for (const std::string& name : c.old) {
            fs::create_directories(dir.path() / "MISSIONS");
            if (name.ends_with('/')) {
                fs::create_directory(dir.path() / "MISSIONS" / name);
            } else {
                writeFile(dir.path() / "MISSIONS" / name, "old");
            }
        }
        std::string shown;
        for (const char ch : runInTerminal(dir.path(), "C", false, true, c.status)) {
            if (ch != '\r') {
                shown += ch;
            }
        }
        // The folder stays on the line where the line then fits 80 columns; else it stands on
        // a line of its own, as it does for these scratch folders' long names.
        std::string said = c.said;
        if (const std::size_t at = said.find(" @"); at != std::string::npos) {
            const std::size_t end = said.find('\n', at);
            std::string folder = fs::canonical(dir.path()).string() + said.substr(at + 2, end - at - 2);
            const bool fits = at + 1 + folder.size() < 80;
            said.replace(at, end - at, (fits ? " " : "\ntavrelin: ") + folder);
        }
        if (c.status == 0) {
            EXPECT_EQ(shown, done + said) << c.what;
        } else {
            EXPECT_TRUE(shown.starts_with(failed)) << c.what << shown;
            EXPECT_EQ(shown.find("written"), std::string::npos) << c.what << shown;
        }
    }
#endif
}

TEST(Terminals, FolderNamesAreQuotedInPipesAndOnTerminals) {
#ifdef _WIN32
    // Windows names hold no character below U+0020 (Wine starts a program in a directory
    // with one in its name in C:\windows instead), but C1 ones they do.
    ScratchDir scratch;
    const fs::path dir = scratch.path() / fs::path(L"c1 \x009b[2J \x00e9 \x0416");
    fs::create_directory(dir);
    const Outcome r = runTool(dir);
    EXPECT_EQ(r.status, 1);
    expectOnlyItsOwnLines(r.errors, "no scenario.res");
    EXPECT_NE(r.errors.find("\\c1 \\u009b[2J \xc3\xa9 \xd0\x96\r\n"), std::string::npos) << r.errors;
#else
    // `mkdir $'ga\e[2Jme\nx'`, with a C1 CSI and a byte that is no UTF-8 after it: into a
    // pipe, where there is no input, and on a terminal after Done!.
    const std::string name = "ga\x1b[2Jme\nx \xc3\xa9 \xd0\x96 \xc2\x9b[2J\xff";
    const std::string shown = "ga\\x1b[2Jme\\nx \xc3\xa9 \xd0\x96 \\u009b[2J\\xff";
    ScratchDir scratch;
    const fs::path dir = fs::canonical(scratch.path()) / name;
    fs::create_directory(dir);
    const Outcome r = runTool(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "tavrelin: no scenario.res in " + fs::canonical(scratch.path()).string() + "/" + shown +
                            "\ntavrelin: run this tool from the game's directory, the one with scenario.res\n");
    expectOnlyItsOwnLines(r.errors, "no scenario.res");

    // Outside a UTF-8 locale a terminal may take the bytes 0x80 to 0x9F for controls: there
    // every byte past ASCII is quoted, the UTF-8 of "e" with a caron (0xC4 0x9B) too.
    struct Case {
        const char* locale;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"C.UTF-8", name, shown},
        {"C", "ga\x1b[2Jme\nx \xc4\x9b[2J \xc2\x9b[2J", R"(ga\x1b[2Jme\nx \xc4\x9b[2J \u009b[2J)"},
    };
    for (const Case& c : cases) {
        ScratchDir game;
        const fs::path where = fs::canonical(game.path()) / c.name;
        fs::create_directory(where);
        writeFile(where / "scenario.res", "M7Rone");
        std::string output;
        for (const char ch : runInTerminal(where, c.locale, false, true)) {
            if (ch != '\r') {
                output += ch;
            }
        }
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << c.locale << output;
        const std::size_t done = output.find(kDone);
        ASSERT_NE(done, std::string::npos) << c.locale << output;
        const std::string errors = output.substr(done + kDone.size());
        expectOnlyItsOwnLines(errors, c.locale);
        EXPECT_NE(errors.find("/" + c.shown + "/MISSIONS\n"), std::string::npos) << c.locale << errors;
    }
#endif
}

}  // namespace

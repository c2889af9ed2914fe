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

}  // namespace

// The built program run in a fresh scratch directory per case: console bytes, exit status, files.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory_sink.hpp"
#include "scratch.hpp"
#include "split/mission_splitter.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;
using tavrelin::missionFileName;
using tavrelin::MissionSplitter;
using tavrelin::test::Child;
using tavrelin::test::entries;
using tavrelin::test::hostPath;
using tavrelin::test::hostShell;
using tavrelin::test::hostSymlink;
using tavrelin::test::missionFiles;
using tavrelin::test::readFile;
using tavrelin::test::ScratchDir;
using tavrelin::test::SmallDisk;
using tavrelin::test::writeFile;

namespace {

// Resolved once, from the directory CTest starts in: under Wine that also turns the
// build tree's POSIX paths into drive paths.
const fs::path kTool = fs::absolute(TAVRELIN_EXE).make_preferred();
const fs::path kMakeScenario = fs::absolute(MAKE_SCENARIO_EXE).make_preferred();
const fs::path kSample = fs::absolute(SAMPLE_SCENARIO).make_preferred();

#ifdef _WIN32
const std::string kEol = "\r\n";
#else
const std::string kEol = "\n";
#endif

// Console text as the program must write it: "\n" becomes the platform's line end.
std::string text(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c == '\n' ? kEol : std::string(1, c);
    }
    return out;
}

// "Tavrelin v.1.1" for version 1.1, centred in the box's 40 columns.
std::string title() {
    const std::string name = "Tavrelin v." TAVRELIN_VERSION;
    const std::size_t left = (40 - name.size()) / 2;
    return std::string(left, ' ') + name + std::string(40 - name.size() - left, ' ');
}

std::string cp437Banner() {
    const auto rule = [](char left, char right) { return left + std::string(40, '\xC4') + right + "\n"; };
    const auto line = [](const std::string& inside) { return "\xB3" + inside + "\xB3\n"; };
    return text("\n\n" + rule('\xDA', '\xBF') + line(title()) + rule('\xC3', '\xB4') +
                line("  Cuts SCENARIO.RES into mission files  ") + line("     one ALMAP file for each mission    ") +
                line("      for Turvin/Turvin 2/SoQ/SoQ 2     ") + line(std::string(40, ' ')) +
                line("    FREEWARE - USE ON YOUR OWN RISK!    ") + rule('\xC3', '\xB4') +
                line(" Run this tool from your game directory ") + rule('\xC0', '\xD9'));
}

#ifndef _WIN32
// The same box in ASCII: corners and tees "+", rules "-" and "|".
std::string asciiBanner() {
    std::string ascii = cp437Banner();
    for (char& c : ascii) {
        if (c == '\xC4') {
            c = '-';
        } else if (c == '\xB3') {
            c = '|';
        } else if ((static_cast<unsigned char>(c) & 0x80) != 0) {
            c = '+';
        }
    }
    return ascii;
}
#endif

const std::string kScanStart = text("           \nExtracting in progress... ");
const std::string kDone = text("Done!\n");
const std::string kInputMissing = text("\nNo SCENARIO.RES found. Terminating...\n");
const std::string kInputUnreadable = text("\nSCENARIO.RES can not be read. Terminating...\n");
const std::string kDestinationFailed = text("\nDestination file can not be created. Terminating...\n");

unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

struct Outcome {
    std::string console;
    // Standard error.
    std::string errors;
    int status = -1;
};

// Runs `program` in `dir` with its standard output on a pipe and its standard error in a
// file outside `dir`.
Outcome run(const fs::path& program, const fs::path& dir, const std::string& args = "") {
    Outcome result;
    static int runs = 0;
    const fs::path errors = fs::temp_directory_path() / ("tavrelin-test-errors-" + std::to_string(processId()) + "-" +
                                                         std::to_string(runs++) + ".txt");
    const fs::path saved = fs::current_path();
    fs::current_path(dir);
#ifdef _WIN32
    // cmd /c strips one pair of quotes around the whole line.
    const std::wstring command =
        L"\"\"" + program.wstring() + L"\"" + fs::path(args).wstring() + L" 2>\"" + errors.wstring() + L"\"\"";
    // Under load, Wine's _wpopen now and then fails to start cmd at all; that says nothing
    // of the program, so it is tried again.
    FILE* pipe = nullptr;
    for (int attempt = 0; attempt < 3 && pipe == nullptr; ++attempt) {
        pipe = _wpopen(command.c_str(), L"rb");
    }
#else
    std::string command = "'";
    command.append(program.string()).append("'").append(args).append(" 2>'").append(errors.string()).append("'");
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (pipe != nullptr) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            result.console.append(buffer, n);
        }
#ifdef _WIN32
        result.status = _pclose(pipe);
#else
        const int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    }
    fs::current_path(saved);
    result.errors = readFile(errors).value_or("");
    std::error_code ec;
    fs::remove(errors, ec);
    return result;
}

// The line on standard error that names `file` ("MISSIONS/almap02.alm") and the system's
// reason for the failure: `posixReason` on POSIX, whatever Windows' words are there.
void expectReason(const std::string& errors, const std::string& file, const std::string& posixReason) {
#ifdef _WIN32
    std::string shown = file;
    std::ranges::replace(shown, '/', '\\');
    const std::string start = "tavrelin: " + shown + ": ";
    EXPECT_TRUE(errors.starts_with(start) && errors.size() > start.size() + 2 && errors.ends_with("\r\n") &&
                errors.find('\n') == errors.size() - 1)
        << errors;
    static_cast<void>(posixReason);
#else
    EXPECT_EQ(errors, "tavrelin: " + file + ": " + posixReason + "\n");
#endif
}

Outcome runTool(const fs::path& dir, const std::string& args = "") {
    return run(kTool, dir, args);
}

// Every mission file starts with the mark, all but the last end with the next one, and
// together they give back the input from its first recognised mark, byte for byte.
void expectMissionsRebuildInput(const std::string& input, const std::vector<std::string>& files) {
    MissionSplitter::State state = MissionSplitter::State::Idle;
    std::size_t firstMark = input.size();
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (state == MissionSplitter::State::SawMark) {
            firstMark = i - 3;
            break;
        }
        state = MissionSplitter::next(state, static_cast<std::uint8_t>(input[i]));
    }
    std::string rebuilt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_EQ(files[i].substr(0, 3), "M7R") << "mission " << i + 1;
        if (i + 1 < files.size()) {
            ASSERT_EQ(files[i].substr(files[i].size() - 3), "M7R") << "mission " << i + 1;
        }
        rebuilt += i == 0 ? files[i] : files[i].substr(3);
    }
    EXPECT_TRUE(rebuilt == input.substr(firstMark)) << "the missions do not rebuild the input";
}

#ifndef _WIN32
// Root may write any file: as root the tool runs as nobody, so that permissions count.
constexpr int kNobody = 65534;
bool runsAsNobody() {
    return geteuid() == 0;
}

Child::Options unprivileged(const fs::path& errors = {}) {
    Child::Options options;
    options.errors = errors;
    options.asUser = runsAsNobody() ? kNobody : -1;
    return options;
}

// The user the tool runs as owns `paths`, as a player owns their game directory.
void ownedByRunner(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        if (runsAsNobody()) {
            ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
        }
    }
}

// A copy of the tool that anyone may run: nobody may not reach the build tree (a private
// build directory, as a package build has).
const fs::path& toolAnyoneMayRun() {
    static const ScratchDir dir;
    static const fs::path tool = [] {
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(kTool, dir.path() / kTool.filename());
        return dir.path() / kTool.filename();
    }();
    return tool;
}
#endif

TEST(EndToEnd, MissingInputCreatesNothing) {
    ScratchDir dir;
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kInputMissing);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(EndToEnd, EmptyInputLeavesMissionsEmpty) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "");
    const Outcome r = runTool(dir.path(), " --help extra");
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "MISSIONS"));
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
}

TEST(EndToEnd, MissionBytesPassUnchanged) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "head\x1A\r\nM7R\r\n\x1A\n\r\0\xFF\r\r\nM7Rlast\n"s);
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(missionFiles(dir.path() / "MISSIONS"),
              (std::vector<std::string>{"M7R\r\n\x1A\n\r\0\xFF\r\r\nM7R"s, "M7Rlast\n"}));
}

TEST(EndToEnd, SampleIsWhatTheGeneratorMakes) {
    ScratchDir dir;
    const Outcome r = run(kMakeScenario, dir.path(), " scenario.res");
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(readFile(dir.path() / "scenario.res") == readFile(kSample));
}

TEST(EndToEnd, SampleSplitsIntoItsSixMissions) {
    ScratchDir dir;
    const std::string input = readFile(kSample).value_or("");
    writeFile(dir.path() / "scenario.res", input);
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> files = missionFiles(dir.path() / "MISSIONS");
    EXPECT_EQ(files.size(), 6u);
    expectMissionsRebuildInput(input, files);
}

TEST(EndToEnd, InputOfManyBlocksSplitsExactly) {
    // Several read blocks, so marks and partial marks fall on block edges.
    ScratchDir dir;
    ASSERT_EQ(run(kMakeScenario, dir.path(), " scenario.res 3000000 150 9").status, 0);
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> files = missionFiles(dir.path() / "MISSIONS");
    EXPECT_EQ(files.size(), 150u);
    expectMissionsRebuildInput(readFile(dir.path() / "scenario.res").value_or(""), files);
}

TEST(EndToEnd, InputPastFourGiBIsReadToTheEnd) {
    // A sparse file: just over 4 GiB of zeros, then the only mission. A 32-bit count or position
    // anywhere in the read loop would lose it.
    ScratchDir dir;
    const fs::path input = dir.path() / "scenario.res";
    writeFile(input, "");
    const std::uintmax_t zeros = 4112ull << 20;
    fs::resize_file(input, zeros);
    {
        std::fstream f(input, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(zeros));
        f << "M7Rtail";
        ASSERT_TRUE(f.flush());
    }
    ASSERT_EQ(fs::file_size(input), zeros + 7);
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(missionFiles(dir.path() / "MISSIONS"), std::vector<std::string>{"M7Rtail"});
}

TEST(EndToEnd, SecondRunRewritesMissionFiles) {
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    writeFile(out / "almap01.alm", std::string(5000, 'o'));
    writeFile(out / "notes.txt", "keep me");
    writeFile(dir.path() / "scenario.res", "M7RnewM7Rtwo");
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(out / "almap01.alm"), "M7RnewM7R");
    EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo");
    EXPECT_EQ(readFile(out / "notes.txt"), "keep me");
}

TEST(EndToEnd, FileNamedMissionsSendsMissionsBesideInput) {
    ScratchDir dir;
    writeFile(dir.path() / "MISSIONS", "a file");
    writeFile(dir.path() / "scenario.res", "xM7RabM7Rc");
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.path() / "MISSIONS"), "a file");
    EXPECT_EQ(readFile(dir.path() / "almap01.alm"), "M7RabM7R");
    EXPECT_EQ(readFile(dir.path() / "almap02.alm"), "M7Rc");
}

TEST(EndToEnd, MissionFileThatCannotBeReplacedStopsTheRunAtOnce) {
    // A directory at a mission's name, and a mission the player made read-only to keep it.
    // Neither is a brief refusal to wait out; the file stays as it was, the missions before
    // it are written, and standard error says which file and why.
    struct Case {
        const char* what;
        bool readOnly;
        const char* posixReason;
    };
    const std::string failed = cp437Banner() + kScanStart + kDestinationFailed;
    for (const Case& c : {Case{"a directory", false, "Is a directory"}, Case{"read-only", true, "Permission denied"}}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        if (c.readOnly) {
            writeFile(out / "almap02.alm", "kept");
            fs::permissions(out / "almap02.alm",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#ifdef _WIN32
            SetFileAttributesW((out / "almap02.alm").c_str(), FILE_ATTRIBUTE_READONLY);
#endif
        } else {
            fs::create_directory(out / "almap02.alm");
        }
        writeFile(dir.path() / "scenario.res", "M7RoneM7RtwoM7Rthree");
        const fs::path console = dir.path() / "console.txt";
        const fs::path errors = dir.path() / "errors.txt";
        const auto started = std::chrono::steady_clock::now();
#ifdef _WIN32
        Child::Options options;
        options.errors = errors;
        Child child(kTool, dir.path(), console, options);
#else
        ownedByRunner({dir.path(), out, out / "almap02.alm"});
        Child child(toolAnyoneMayRun(), dir.path(), console, unprivileged(errors));
#endif
        EXPECT_EQ(child.wait().exitCode, 1) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.what;
        EXPECT_EQ(readFile(console), failed) << c.what;
        expectReason(readFile(errors).value_or(""), "MISSIONS/almap02.alm", c.posixReason);
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << c.what;
        EXPECT_EQ(entries(out), (std::vector<std::string>{"almap01.alm", "almap02.alm"})) << c.what;
        if (c.readOnly) {
            EXPECT_EQ(readFile(out / "almap02.alm"), "kept");
            EXPECT_EQ(fs::status(out / "almap02.alm").permissions() & fs::perms::owner_write, fs::perms::none);
#ifdef _WIN32
            SetFileAttributesW((out / "almap02.alm").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
        }
    }
}

TEST(EndToEnd, MissionFileHeldByAnotherProgramIsWaitedForBriefly) {
#ifndef _WIN32
    GTEST_SKIP() << "needs Windows' share modes: a POSIX file cannot be held against renaming";
#else
    // Opened with no sharing, as an editor holds a file for good, or a virus scanner for a
    // moment right after the file was written.
    struct Case {
        int heldForMs;
        bool done;
    };
    for (const Case c : {Case{300, true}, Case{-1, false}}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        writeFile(out / "almap02.alm", "held");
        writeFile(dir.path() / "scenario.res", "M7RoneM7RtwoM7Rthree");
        const HANDLE held = CreateFileW((out / "almap02.alm").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread release;
        if (c.heldForMs >= 0) {
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.heldForMs));
                CloseHandle(held);
            });
        }
        const auto started = std::chrono::steady_clock::now();
        const Outcome r = runTool(dir.path());
        const auto took = std::chrono::steady_clock::now() - started;
        if (release.joinable()) {
            release.join();
        } else {
            CloseHandle(held);
        }
        if (c.done) {
            EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7RtwoM7R", "M7Rthree"}));
        } else {
            EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
            EXPECT_EQ(r.status, 1);
            EXPECT_LT(took, std::chrono::seconds(10));
            EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R");
            EXPECT_EQ(readFile(out / "almap02.alm"), "held");
            EXPECT_EQ(entries(out), (std::vector<std::string>{"almap01.alm", "almap02.alm"}));
        }
    }
#endif
}

TEST(EndToEnd, GameDirectoryWithNonAsciiName) {
    ScratchDir scratch;
    const fs::path dir = scratch.path() / fs::path(u8"Spiele T\u00FCrvin \u00F1 \u65E5\u672C");
    fs::create_directory(dir);
    writeFile(dir / "scenario.res", "M7RoneM7Rtwo");
    const Outcome r = runTool(dir);
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(missionFiles(dir / "MISSIONS"), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
}

TEST(EndToEnd, ResourceFileLookup) {
    // Each case's entries in the game directory, and which file's mission is split ("" for
    // none: the input-missing message, and nothing created). A file's bytes are its mark
    // and its name. The run is made as nobody when the tests run as root, who reads every
    // file.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> directories;
        std::vector<std::pair<std::string, std::string>> links;
        std::vector<std::string> unreadable;
        std::string chosen;
        bool needsCaseSensitiveNames = false;
    };
    const Case cases[] = {
        {"a directory named scenario.res", {}, {"scenario.res"}, {}, {}, ""},
        {"upper case", {"SCENARIO.RES"}, {}, {}, {}, "SCENARIO.RES"},
        {"exact name first", {"SCENARIO.RES", "scenario.res", "Scenario.Res"}, {}, {}, {}, "scenario.res", true},
        {"then the first in byte order",
         {"Scenario.res", "SCENARIO.RES", "sCENARIO.RES"},
         {},
         {},
         {},
         "SCENARIO.RES",
         true},
        {"a link counts", {"data.bin"}, {}, {{"data.bin", "Scenario.Res"}}, {}, "data.bin"},
        {"a link counts, a directory does not",
         {"data.bin"},
         {"SCENARIO.RES"},
         {{"data.bin", "Scenario.Res"}},
         {},
         "data.bin",
         true},
        {"an exact directory does not hide upper case",
         {"SCENARIO.RES"},
         {"scenario.res"},
         {},
         {},
         "SCENARIO.RES",
         true},
        {"an exact name that cannot be read does not hide upper case",
         {"scenario.res", "SCENARIO.RES"},
         {},
         {},
         {"scenario.res"},
         "SCENARIO.RES",
         true},
        {"a file that cannot be read is no input", {"scenario.res"}, {}, {}, {"scenario.res"}, ""},
        {"a device is no input", {"SCENARIO.RES"}, {}, {{"/dev/null", "scenario.res"}}, {}, "SCENARIO.RES", true},
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
#ifndef _WIN32
    const fs::path& tool = toolAnyoneMayRun();
#endif
    for (const Case& c : cases) {
#ifdef _WIN32
        if (c.needsCaseSensitiveNames || !c.unreadable.empty()) {
            // Names that differ only in case, and files that the host's root may not read.
            continue;
        }
#endif
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        for (const std::string& name : c.files) {
            writeFile(dir.path() / name, "M7R" + name);
        }
        for (const std::string& name : c.directories) {
            fs::create_directory(dir.path() / name);
        }
        for (const auto& [target, name] : c.links) {
            ASSERT_TRUE(hostSymlink(target, dir.path() / name)) << c.what;
        }
        for (const std::string& name : c.unreadable) {
            fs::permissions(dir.path() / name, fs::perms::none);
        }
        const std::vector<std::string> before = entries(dir.path());
#ifdef _WIN32
        Child child(kTool, dir.path(), dir.path() / "console.txt");
#else
        Child child(tool, dir.path(), dir.path() / "console.txt", unprivileged());
#endif
        const Child::Status status = child.wait();
        const std::string console = readFile(dir.path() / "console.txt").value_or("");
        if (c.chosen.empty()) {
            EXPECT_EQ(status.exitCode, 1) << c.what;
            EXPECT_EQ(console, cp437Banner() + kInputMissing) << c.what;
            fs::remove(dir.path() / "console.txt");
            EXPECT_EQ(entries(dir.path()), before) << c.what;
        } else {
            EXPECT_EQ(status.exitCode, 0) << c.what;
            EXPECT_EQ(console, done) << c.what;
            EXPECT_EQ(missionFiles(dir.path() / "MISSIONS"), std::vector<std::string>{"M7R" + c.chosen}) << c.what;
        }
    }
}

TEST(EndToEnd, RerunThatRunsOutOfSpaceKeepsCompleteFiles) {
    // The game directory is a 128 KiB disk; scenario.res is a link to a file elsewhere.
    ScratchDir scratch;
    const fs::path game = scratch.path() / "game";
    const SmallDisk disk(game, 128);
    REQUIRE_MOUNTED(disk);
    const fs::path input = scratch.path() / "input.res";
    ASSERT_TRUE(hostSymlink(hostPath(input), game / "scenario.res"));
    const std::string a(1000, 'a');
    const std::string b(1000, 'b');
    const std::string c(1000, 'c');
    writeFile(input, "M7R" + a + "M7R" + b + "M7R" + c);
    ASSERT_EQ(runTool(game).status, 0);

    // The second mission no longer fits: the first is this run's, the rest the first run's.
    const std::string big(200 << 10, 'B');
    writeFile(input, "M7R" + c + "M7R" + big + "M7R" + a);
    const Outcome r = runTool(game);
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(missionFiles(game / "MISSIONS"),
              (std::vector<std::string>{"M7R" + c + "M7R", "M7R" + b + "M7R", "M7R" + c}));
    expectReason(r.errors, "MISSIONS/almap02.alm", "No space left on device");
}

TEST(EndToEnd, ReadErrorIsReported) {
    // Reading /proc/self/mem at offset 0 fails with EIO.
    ScratchDir dir;
    ASSERT_TRUE(hostSymlink("/proc/self/mem", dir.path() / "scenario.res"));
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kInputUnreadable);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
    expectReason(r.errors, "scenario.res", "Input/output error");
}

TEST(EndToEnd, LinkInMissionsIsReplacedNotFollowed) {
    // Links to the resource file itself and to a file of the player's outside MISSIONS.
    for (const std::string target : {"scenario.res", "keep.alm"}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const std::string input = "M7RoneM7Rtwo";
        writeFile(dir.path() / "scenario.res", input);
        writeFile(dir.path() / "keep.alm", "keep");
        ASSERT_TRUE(hostSymlink("../" + target, out / "almap01.alm"));
        // And one where a run that was killed had its unfinished file.
        ASSERT_TRUE(hostSymlink("../" + target, out / ".almap02.alm.part"));
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(readFile(dir.path() / "scenario.res"), input) << target;
        EXPECT_EQ(readFile(dir.path() / "keep.alm"), "keep") << target;
#ifdef _WIN32
        if (target == "scenario.res") {
            // Wine treats a link as its target when it checks sharing, and the input is
            // open without delete sharing: the link cannot be replaced, and the run says so.
            EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
            EXPECT_EQ(r.status, 1);
            continue;
        }
#endif
        EXPECT_EQ(r.status, 0) << target;
        EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"})) << target;
        EXPECT_EQ(fs::symlink_status(out / "almap01.alm").type(), fs::file_type::regular) << target;
    }
}

TEST(EndToEnd, HardLinkedCopyKeepsItsBytes) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7Rold");
    ASSERT_EQ(runTool(dir.path()).status, 0);
    // A backup made with `cp -al`, say.
    fs::create_hard_link(dir.path() / "MISSIONS" / "almap01.alm", dir.path() / "backup.alm");
    writeFile(dir.path() / "scenario.res", "M7Rnew");
    ASSERT_EQ(runTool(dir.path()).status, 0);
    EXPECT_EQ(readFile(dir.path() / "MISSIONS" / "almap01.alm"), "M7Rnew");
    EXPECT_EQ(readFile(dir.path() / "backup.alm"), "M7Rold");
}

TEST(EndToEnd, FifoAtMissionNameIsReplaced) {
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    ASSERT_TRUE(hostShell("mkfifo '" + hostPath(out / "almap01.alm") + "'"));
    writeFile(dir.path() / "scenario.res", "M7Rfifo");
    const Outcome r = runTool(dir.path());
#ifdef _WIN32
    // Wine can neither replace nor remove a FIFO; the run ends and says so.
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.status, 1);
    return;
#endif
    EXPECT_EQ(r.status, 0);
    // Checked first: reading a FIFO that is still there would block the test.
    ASSERT_EQ(fs::symlink_status(out / "almap01.alm").type(), fs::file_type::regular);
    EXPECT_EQ(missionFiles(out), std::vector<std::string>{"M7Rfifo"});
}

#ifndef _WIN32
// Runs the tool with a terminal as standard output, under the given locale; with
// `noLocaleFiles`, glibc finds no locale files to load, as for a static build.
// The tool's output on a pseudo-terminal, with LC_ALL set to `locale`, or with LANG, LC_ALL
// and LC_CTYPE all unset when it is null.
std::string runInTerminal(const fs::path& dir, const char* locale, bool noLocaleFiles = false) {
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
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || chdir(dir.c_str()) != 0 || !localeSet ||
            (noLocaleFiles && setenv("LOCPATH", "/nonexistent", 1) != 0)) {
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
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return output;
}
#endif

TEST(EndToEnd, ReaderThatGoesAwayStopsNothing) {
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

TEST(EndToEnd, PipeGetsUtf8UnderAUtf8Locale) {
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
    for (const Case& c :
         {Case{"LC_ALL=C.UTF-8", true}, Case{"LC_ALL= LC_CTYPE= LANG=en_US.UTF-8 LOCPATH=/none", true},
          Case{"LC_ALL=C", false}, Case{"LC_ALL=POSIX", false}, Case{"-u LC_ALL -u LC_CTYPE -u LANG", false}}) {
        const Outcome r =
            run("/usr/bin/env", dir.path(), std::string(" ") + c.environment + " '" + kTool.string() + "'");
        EXPECT_EQ(r.status, 0) << c.environment;
        EXPECT_EQ(r.console, (c.utf8 ? utf8 : cp437Banner()) + kScanStart + kDone) << c.environment;
    }
#endif
}

TEST(EndToEnd, TerminalGetsTheBoxItsLocaleCanShow) {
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

// The missions a run of the whole of `input` must leave.
std::vector<std::string> missionsOf(std::string_view input) {
    tavrelin::test::MemorySink sink;
    MissionSplitter splitter(sink);
    EXPECT_TRUE(splitter.feed(tavrelin::test::bytesOf(input)));
    EXPECT_TRUE(splitter.close());
    return sink.missions;
}

TEST(EndToEnd, TwoRunsAtOnceBothWriteEveryMission) {
    ScratchDir dir;
    ASSERT_EQ(run(kMakeScenario, dir.path(), " scenario.res 3000000 3000 5").status, 0);
    const std::vector<std::string> expected = missionsOf(readFile(dir.path() / "scenario.res").value_or(""));
    ASSERT_EQ(expected.size(), 3000u);
#ifdef _WIN32
    // Each file costs Wine a few milliseconds.
    constexpr int kRounds = 3;
#else
    constexpr int kRounds = 10;
#endif
    const std::string console = cp437Banner() + kScanStart + kDone;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(dir.path() / "MISSIONS");
        Child first(kTool, dir.path(), dir.path() / "first.txt");
        Child second(kTool, dir.path(), dir.path() / "second.txt");
        EXPECT_EQ(first.wait().exitCode, 0) << "round " << round;
        EXPECT_EQ(second.wait().exitCode, 0) << "round " << round;
        for (const char* output : {"first.txt", "second.txt"}) {
            EXPECT_EQ(readFile(dir.path() / output), console) << output;
        }
        EXPECT_TRUE(missionFiles(dir.path() / "MISSIONS") == expected) << "round " << round;
    }
}

#ifndef _WIN32
// Polls for up to ten seconds.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 10000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A resource file of `zeros` zero bytes as a sparse file, the second of three missions.
void writeSparseInput(const fs::path& path, std::uintmax_t zeros) {
    writeFile(path, "M7Rone");
    fs::resize_file(path, 6 + 3 + zeros);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(6);
    f << "M7R";
    f.seekp(static_cast<std::streamoff>(6 + 3 + zeros));
    f << "M7Rend";
    ASSERT_TRUE(f.flush());
}

// The second mission of writeSparseInput's file, checked without reading it all.
void expectSparseMissions(const fs::path& out, std::uintmax_t zeros) {
    EXPECT_EQ(entries(out), (std::vector<std::string>{"almap01.alm", "almap02.alm", "almap03.alm"}));
    EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R");
    EXPECT_EQ(readFile(out / "almap03.alm"), "M7Rend");
    EXPECT_EQ(fs::file_size(out / "almap02.alm"), zeros + 6);
    std::ifstream big(out / "almap02.alm", std::ios::binary);
    std::string head(4096, '?');
    big.read(head.data(), 4096);
    EXPECT_EQ(head, "M7R" + std::string(4093, '\0'));
    big.seekg(-6, std::ios::end);
    std::string tail(6, '?');
    big.read(tail.data(), 6);
    EXPECT_EQ(tail, std::string(3, '\0') + "M7R");
}

TEST(EndToEnd, SecondRunWaitsWhileTheFirstIsStoppedAndSaysSo) {
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    // Long enough to be stopped in, short enough to fit a small disk.
    constexpr std::uintmax_t kZeros = std::uintmax_t{192} << 20;
    writeSparseInput(dir.path() / "scenario.res", kZeros);
    Child first(kTool, dir.path(), dir.path() / "first.txt");
    ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); }));
    ASSERT_TRUE(first.stop());
    const std::vector<std::string> before = entries(out);
    const std::uintmax_t partSize = fs::file_size(out / ".almap02.alm.part");

    Child::Options options;
    options.errors = dir.path() / "second-errors.txt";
    Child second(kTool, dir.path(), dir.path() / "second.txt", options);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(second.running());
    EXPECT_EQ(entries(out), before);
    EXPECT_EQ(fs::file_size(out / ".almap02.alm.part"), partSize);
    EXPECT_EQ(readFile(dir.path() / "second.txt"), cp437Banner() + kScanStart);
    // After a second, once, on standard error: a stopped run is no mystery.
    const std::string waiting = "tavrelin: waiting for another run in MISSIONS\n";
    EXPECT_TRUE(eventually([&] { return readFile(options.errors) == waiting; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(readFile(options.errors), waiting);

    first.kill(SIGCONT);
    EXPECT_EQ(first.wait().exitCode, 0);
    EXPECT_EQ(second.wait().exitCode, 0);
    EXPECT_EQ(readFile(dir.path() / "second.txt"), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(options.errors), waiting);
    expectSparseMissions(out, kZeros);
}

TEST(EndToEnd, InterruptedRunLeavesNothingAndEndsByItsSignal) {
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        writeSparseInput(dir.path() / "scenario.res", std::uintmax_t{3} << 30);
        {
            Child child(kTool, dir.path(), dir.path() / "console.txt");
            ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); })) << signal;
            child.kill(signal);
            const Child::Status status = child.wait();
            EXPECT_EQ(status.signal, signal);
        }
        EXPECT_EQ(entries(out), std::vector<std::string>{"almap01.alm"}) << signal;
        // The lock went with the process: the next run goes at once.
        writeFile(dir.path() / "scenario.res", "M7Rnext");
        EXPECT_EQ(runTool(dir.path()).status, 0) << signal;
        EXPECT_EQ(missionFiles(out), std::vector<std::string>{"M7Rnext"}) << signal;
    }
}

TEST(EndToEnd, SignalsTheCallerIgnoredStayIgnored) {
    // nohup ignores SIGHUP; a script's `tavrelin &` has SIGINT and SIGQUIT ignored.
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
        writeSparseInput(dir.path() / "scenario.res", kZeros);
        Child::Options options;
        options.ignoredSignals = {signal};
        Child child(kTool, dir.path(), dir.path() / "console.txt", options);
        ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); })) << signal;
        child.kill(signal);
        const Child::Status status = child.wait();
        EXPECT_EQ(status.signal, 0) << signal;
        EXPECT_EQ(status.exitCode, 0) << signal;
        EXPECT_EQ(readFile(dir.path() / "console.txt"), done) << signal;
        expectSparseMissions(out, kZeros);
    }
}

TEST(EndToEnd, MissionsThatCanBeWrittenButNotReadTakeTheMissions) {
    // Mode 0333: the run can neither list nor lock it, and needs neither to write into it.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    ownedByRunner({dir.path(), out});
    fs::permissions(out, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                             fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
    Child child(toolAnyoneMayRun(), dir.path(), dir.path() / "console.txt", unprivileged(dir.path() / "errors.txt"));
    EXPECT_EQ(child.wait().exitCode, 0);
    EXPECT_EQ(readFile(dir.path() / "console.txt"), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(dir.path() / "errors.txt"), "");
    fs::permissions(out, fs::perms::owner_all);
    EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
}

#ifdef FAULTS_LIBRARY
// Runs the tool with the tests' fault library preloaded and `fault` ("FLOCK_ERRNO=37") set.
Outcome runWithFault(const fs::path& dir, const std::string& fault) {
    return run("/usr/bin/env", dir,
               " LD_PRELOAD='" FAULTS_LIBRARY "' TAVRELIN_FAULT_" + fault + " '" + kTool.string() + "'");
}
#endif

TEST(EndToEnd, FileSystemWithoutLocksStillTakesTheMissions) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // flock as NFS (EBADF) and shares without locks refuse it: the run goes on without the
    // lock, and says nothing. Any other failure of the lock stops the run before a mission.
    struct Case {
        int error;
        bool done;
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
    const std::string failed = cp437Banner() + kScanStart + kDestinationFailed;
    for (const Case c : {Case{EBADF, true}, Case{ENOLCK, true}, Case{EOPNOTSUPP, true}, Case{ENOSYS, true},
                         Case{EINVAL, true}, Case{EIO, false}}) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        const Outcome r = runWithFault(dir.path(), "FLOCK_ERRNO=" + std::to_string(c.error));
        const fs::path out = dir.path() / "MISSIONS";
        if (c.done) {
            EXPECT_EQ(r.console, done) << c.error;
            EXPECT_EQ(r.errors, "") << c.error;
            EXPECT_EQ(r.status, 0) << c.error;
            EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"})) << c.error;
        } else {
            EXPECT_EQ(r.console, failed) << c.error;
            expectReason(r.errors, "MISSIONS", "Input/output error");
            EXPECT_EQ(r.status, 1) << c.error;
            EXPECT_TRUE(entries(out).empty()) << c.error;
        }
    }
#endif
}

TEST(EndToEnd, WriteThatTakesNothingIsAFailure) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // A write to a mission file that returns 0 with no error, as some drivers do.
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const Outcome r = runWithFault(dir.path(), "WRITE_NOTHING=1");
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.status, 1);
    expectReason(r.errors, "MISSIONS/almap01.alm", "Input/output error");
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
#endif
}

TEST(EndToEnd, KilledRunsLeftoverGoesAtTheNextRun) {
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    writeSparseInput(dir.path() / "scenario.res", std::uintmax_t{3} << 30);
    {
        Child child(kTool, dir.path(), dir.path() / "console.txt");
        ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); }));
        child.kill(SIGKILL);
        EXPECT_EQ(child.wait().signal, SIGKILL);
    }
    ASSERT_TRUE(fs::exists(out / ".almap02.alm.part"));
    // This run never reaches mission 2, and still clears its leftover.
    writeFile(dir.path() / "scenario.res", "M7Rone");
    EXPECT_EQ(runTool(dir.path()).status, 0);
    EXPECT_EQ(missionFiles(out), std::vector<std::string>{"M7Rone"});
}

TEST(EndToEnd, FileSizeLimitIsAFailedWrite) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7R" + std::string(1 << 20, 'x'));
    // ulimit -f counts 512-byte blocks in dash, KiB in bash: below 1 MiB in both.
    const Outcome r = run("/bin/sh", dir.path(), " -c 'ulimit -f 200; exec \"" + kTool.string() + "\"'");
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
}

TEST(EndToEnd, ReadErrorPartWayKeepsTheMissionsBeforeIt) {
#ifndef FAILING_FS_EXE
    GTEST_SKIP() << "built without libfuse3 (apt-get install libfuse3-dev fuse3)";
#else
    ScratchDir scratch;
    const fs::path backing = scratch.path() / "input.res";
    ASSERT_EQ(run(kMakeScenario, scratch.path(), " input.res 2000000 1000 3").status, 0);
    const std::string input = readFile(backing).value_or("");
    const fs::path mount = scratch.path() / "disk";
    const fs::path game = scratch.path() / "game";
    fs::create_directory(mount);
    fs::create_directory(game);
    const std::string console = cp437Banner() + kScanStart + kInputUnreadable;
    // Inside the first of the run's 256 KiB reads, inside the second, and at the byte right
    // after a mark: the mission that mark ends is complete, and stays.
    const std::size_t afterMark = input.find("M7R", 500000) + 3;
    for (const std::size_t failAt : {std::size_t{10000}, std::size_t{300001}, afterMark}) {
        // In the background until it is unmounted; waited for, but not for ever.
        const std::string serve =
            "'" FAILING_FS_EXE "' '" + backing.string() + "' " + std::to_string(failAt) + " '" + mount.string() + "'";
        if (!hostShell("(" + serve + " >/dev/null 2>&1 &); for i in $(seq 100); do [ -e '" + mount.string() +
                       "/scenario.res' ] && exit 0; sleep 0.05; done; exit 1")) {
            GTEST_SKIP() << "cannot mount a FUSE file system here: it needs /dev/fuse and root, or fusermount3";
        }
        fs::remove(game / "scenario.res");
        fs::remove_all(game / "MISSIONS");
        fs::create_symlink(mount / "scenario.res", game / "scenario.res");
        const Outcome r = runTool(game);
        EXPECT_TRUE(hostShell("umount '" + mount.string() + "'"));
        EXPECT_EQ(r.console, console) << failAt;
        EXPECT_EQ(r.status, 1) << failAt;
        expectReason(r.errors, "scenario.res", "Input/output error");
        // The missions of the bytes before failAt, less the one still open there.
        std::vector<std::string> expected = missionsOf(std::string_view(input).substr(0, failAt));
        if (failAt != afterMark) {
            expected.pop_back();
        }
        EXPECT_GT(expected.size(), 3u) << failAt;
        EXPECT_TRUE(missionFiles(game / "MISSIONS") == expected) << failAt;
    }
#endif
}

#endif

}  // namespace

// Helpers for the tests that run the built program: its expected texts, runs in a scratch directory, staging.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "tool.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

namespace tavrelin::test {

namespace fs = std::filesystem;

// Resolved as kTool is.
inline const fs::path kMakeScenario = fs::absolute(MAKE_SCENARIO_EXE).make_preferred();
inline const fs::path kSample = fs::absolute(SAMPLE_SCENARIO).make_preferred();

#ifdef _WIN32
inline const std::string kEol = "\r\n";
#else
inline const std::string kEol = "\n";
#endif

// Console text as the program must write it: "\n" becomes the platform's line end.
inline std::string text(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c == '\n' ? kEol : std::string(1, c);
    }
    return out;
}

// "Tavrelin v.1.1" for version 1.1, centred in the box's 40 columns.
inline std::string title() {
    const std::string name = "Tavrelin v." TAVRELIN_VERSION;
    const std::size_t left = (40 - name.size()) / 2;
    return std::string(left, ' ') + name + std::string(40 - name.size() - left, ' ');
}

inline std::string cp437Banner() {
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
inline std::string asciiBanner() {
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

inline const std::string kScanStart = text("           \nExtracting in progress... ");
inline const std::string kDone = text("Done!\n");
inline const std::string kInputMissing = text("\nNo SCENARIO.RES found. Terminating...\n");
inline const std::string kInputUnreadable = text("\nSCENARIO.RES can not be read. Terminating...\n");
inline const std::string kDestinationFailed = text("\nDestination file can not be created. Terminating...\n");
// After the reason, where a read-only or forbidden folder takes no file.
#ifdef _WIN32
inline const std::string kCopyTheGame = text(
    "tavrelin: no file can be written here: copy the game's folder to one of your own, such as C:\\Games, and "
    "run this tool in the copy\n");
#else
inline const std::string kCopyTheGame = text(
    "tavrelin: no file can be written here: copy the game's directory into your home directory, and run this tool in "
    "the copy\n");
#endif

struct Outcome {
    std::string console;
    // Standard error.
    std::string errors;
    int status = -1;
};

// Runs `program` in `dir` with its standard output on a pipe and its standard error in a
// file outside `dir`.
inline Outcome run(const fs::path& program, const fs::path& dir, const std::string& args = "") {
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
inline void expectReason(const std::string& errors, const std::string& file, const std::string& posixReason) {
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

inline Outcome runTool(const fs::path& dir, const std::string& args = "") {
    return run(kTool, dir, args);
}

#ifndef _WIN32
// Root may write any file: as root the tool runs as nobody, so that permissions count.
constexpr int kNobody = 65534;
inline bool runsAsNobody() {
    return geteuid() == 0;
}

inline Child::Options unprivileged(const fs::path& errors = {}) {
    Child::Options options;
    options.errors = errors;
    options.asUser = runsAsNobody() ? kNobody : -1;
    return options;
}

// The user the tool runs as owns `paths`, as a player owns their game directory.
inline void ownedByRunner(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        if (runsAsNobody()) {
            ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path;
        }
    }
}

// A copy of the tool that anyone may run: nobody may not reach the build tree (a private
// build directory, as a package build has).
inline const fs::path& toolAnyoneMayRun() {
    static const ScratchDir dir;
    static const fs::path tool = [] {
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(kTool, dir.path() / kTool.filename());
        return dir.path() / kTool.filename();
    }();
    return tool;
}

// The tests' fault library, copied where nobody may load it, as toolAnyoneMayRun() does for
// the tool; the empty path where it was not built.
inline const fs::path& faultsAnyoneMayLoad() {
    static const ScratchDir dir;
    static const fs::path library = [] {
#ifdef FAULTS_LIBRARY
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        fs::path copy = dir.path() / fs::path(FAULTS_LIBRARY).filename();
        fs::copy_file(FAULTS_LIBRARY, copy);
        return copy;
#else
        return fs::path{};
#endif
    }();
    return library;
}
#endif

// A resource file that tools/make_scenario wrote, and the missions it put in it: what the
// tool must write, known from where the generator put the marks rather than from the tool's
// own code.
struct Scenario {
    // Offsets and sizes in `input`, which is held whole.
    struct Mission {
        std::string name;
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    std::string input;
    std::vector<Mission> missions;

    std::string bytes(const Mission& m) const { return input.substr(m.offset, m.size); }

    // The missions a run completes when reading fails after the first `size` bytes: those
    // whose ends, the next mark included, it has read. The last one ends only with the input.
    std::vector<Mission> completeWithin(std::size_t size) const {
        std::vector<Mission> complete;
        for (const Mission& m : missions) {
            if (m.offset + m.size <= size && m.offset + m.size < input.size()) {
                complete.push_back(m);
            }
        }
        return complete;
    }
};

// Writes `dir`/`file` with make_scenario's BYTES, MISSIONS and SEED.
inline Scenario makeScenario(const fs::path& dir, std::uint64_t bytes, std::uint64_t missions, std::uint64_t seed,
                             const std::string& file = "scenario.res") {
    Scenario scenario;
    const std::string list = file + ".missions";
    const Outcome made = run(kMakeScenario, dir,
                             " " + file + " " + std::to_string(bytes) + " " + std::to_string(missions) + " " +
                                 std::to_string(seed) + " " + list);
    EXPECT_EQ(made.status, 0) << made.errors;
    scenario.input = readFile(dir / file).value_or("");
    std::istringstream lines(readFile(dir / list).value_or(""));
    for (Scenario::Mission m; lines >> m.name >> m.offset >> m.size;) {
        scenario.missions.push_back(m);
    }
    fs::remove(dir / list);
    EXPECT_EQ(scenario.missions.size(), missions);
    return scenario;
}

// `dir` holds exactly `missions` of `scenario`, each under its name with its bytes.
inline void expectMissions(const fs::path& dir, const Scenario& scenario,
                           const std::vector<Scenario::Mission>& missions) {
    std::vector<std::string> names;
    names.reserve(missions.size());
    for (const Scenario::Mission& m : missions) {
        names.push_back(m.name);
    }
    std::ranges::sort(names);
    EXPECT_EQ(entries(dir), names) << "in " << dir;
    for (const Scenario::Mission& m : missions) {
        // Not EXPECT_EQ: a mission's bytes may run to megabytes.
        EXPECT_TRUE(readFile(dir / m.name) == scenario.bytes(m)) << m.name << " is not the mission's bytes";
    }
}

inline void expectMissions(const fs::path& dir, const Scenario& scenario) {
    expectMissions(dir, scenario, scenario.missions);
}

#ifndef _WIN32
// Polls for up to ten seconds.
template <typename Condition>
inline bool eventually(Condition condition) {
    for (int i = 0; i < 10000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A resource file of `zeros` zero bytes as a sparse file, the second of three missions.
inline void writeSparseInput(const fs::path& path, std::uintmax_t zeros) {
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
inline void expectSparseMissions(const fs::path& out, std::uintmax_t zeros) {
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

#ifdef FAULTS_LIBRARY
// Runs the tool with the tests' fault library preloaded and `fault` ("FLOCK_ERRNO=37") set.
inline Outcome runWithFault(const fs::path& dir, const std::string& fault) {
    return run("/usr/bin/env", dir,
               " LD_PRELOAD='" FAULTS_LIBRARY "' TAVRELIN_FAULT_" + fault + " '" + kTool.string() + "'");
}
#endif
#endif

}  // namespace tavrelin::test

// The built program's messages and exit status, and what it reads: the lookup, the bytes, large files, read errors.
#include "tool_run.hpp"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace tavrelin::test;

namespace {

// A Unix socket bound at `path`, which stays when the socket is closed; from the host side
// under Wine, which makes none. Bound through its directory, as a socket's address holds
// only 107 bytes of a name.
bool bindSocket(const fs::path& path) {
#ifdef _WIN32
    return hostShell("cd '" + hostPath(path.parent_path()) +
                     "' && python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' '" +
                     path.filename().string() + "'");
#else
    const int directory = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory == -1) {
        return false;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(directory) + "/" + path.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int socket = name.size() < sizeof address.sun_path ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool bound = socket != -1 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket != -1) {
        ::close(socket);
    }
    ::close(directory);
    return bound;
#endif
}

TEST(Messages, MissingInputCreatesNothing) {
    ScratchDir dir;
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kInputMissing);
    // The directory it looked in, and what to do.
    const std::u8string where = dir.path().u8string();
    EXPECT_EQ(r.errors, text("tavrelin: no scenario.res in " + std::string(where.begin(), where.end()) +
                             "\ntavrelin: run this tool from the game's directory, the one with scenario.res\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path()).empty());
}

#ifdef _WIN32
TEST(Messages, ReasonInAFileWithTheBannerIsInTheConsoleCodePage) {
    // `tavrelin > out.txt 2>&1`: the banner in code page 437, and the reason in the same,
    // the console's code page, as long as it has every character; UTF-8 where it has not.
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) {
        codePage = GetOEMCP();
    }
    if (codePage != 437) {
        GTEST_SKIP() << "the console's code page is " << codePage << ", not 437";
    }
    struct Case {
        const char* name;
        const char* shown;
    };
    for (const Case& c : {Case{"Spiele T\u00FCrvin", "Spiele T\x81rvin"},
                          Case{"Spiele T\u00FCrvin \u65E5\u672C", "Spiele T\u00FCrvin \u65E5\u672C"}}) {
        ScratchDir scratch;
        const fs::path dir = scratch.path() / fs::path(reinterpret_cast<const char8_t*>(c.name));
        fs::create_directory(dir);
        Child::Options options;
        options.errorsWithOutput = true;
        Child child(kTool, dir, scratch.path() / "console.txt", options);
        EXPECT_EQ(child.wait().exitCode, 1) << c.name;
        EXPECT_EQ(readFile(scratch.path() / "console.txt"),
                  cp437Banner() + kInputMissing +
                      text("tavrelin: no scenario.res in " + scratch.path().string() + "\\" + c.shown +
                           "\ntavrelin: run this tool from the game's directory, the one "
                           "with scenario.res\n"))
            << c.name;
    }
}
#endif

TEST(Messages, InputThatCannotBeOpenedSaysWhy) {
    // The entry that was found, and what is wrong with it; standard output says as ever that
    // there is none. Made as nobody when the tests run as root, who reads every file. Under
    // Wine a host link to a device is the device, and a dangling one is not seen at all; a
    // socket, which Wine cannot open, is no file, and a link to one is not seen either.
    struct Case {
        const char* what;
        const char* name;
        enum { Unreadable, Directory, DanglingLink, Fifo, Socket, LinkToSocket, LinkToDevice, LinkToDirectory } kind;
        const char* posixLine;
        const char* windowsLine;
    };
    for (const Case& c : {
             Case{"mode 000", "scenario.res", Case::Unreadable, "scenario.res: Permission denied", nullptr},
             Case{"mode 000, in upper case", "SCENARIO.RES", Case::Unreadable, "SCENARIO.RES: Permission denied",
                  nullptr},
             Case{"a directory", "scenario.res", Case::Directory, "scenario.res is a directory, not a file",
                  "scenario.res is a folder, not a file"},
             Case{"a dangling link", "Scenario.Res", Case::DanglingLink,
                  "Scenario.Res is a link to something that does not exist", nullptr},
             Case{"a FIFO", "scenario.res", Case::Fifo, "scenario.res is a FIFO (a named pipe), not a file",
                  "scenario.res is a FIFO (a named pipe), not a file"},
             Case{"a socket", "scenario.res", Case::Socket, "scenario.res is a socket, not a file",
                  "scenario.res is not a file"},
             Case{"a link to a socket", "scenario.res", Case::LinkToSocket,
                  "scenario.res is a link to a socket, not to a file", "scenario.res is not a file"},
             Case{"a link to a device", "scenario.res", Case::LinkToDevice,
                  "scenario.res is a link to a device, not to a file", "scenario.res is a device, not a file"},
             Case{"a link to a directory", "scenario.res", Case::LinkToDirectory,
                  "scenario.res is a link to a directory, not to a file",
                  "scenario.res is a link to a folder, not to a file"},
         }) {
#ifdef _WIN32
        const char* const line = c.windowsLine;
        if (line == nullptr) {
            continue;
        }
#else
        const char* const line = c.posixLine;
#endif
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        const fs::path entry = dir.path() / c.name;
        if (c.kind == Case::Unreadable) {
            writeFile(entry, "M7Rone");
            fs::permissions(entry, fs::perms::none);
        } else if (c.kind == Case::Directory) {
            fs::create_directory(entry);
        } else if (c.kind == Case::Fifo) {
            ASSERT_TRUE(hostShell("mkfifo '" + hostPath(entry) + "'")) << c.what;
        } else if (c.kind == Case::Socket) {
            ASSERT_TRUE(bindSocket(entry)) << c.what;
        } else if (c.kind == Case::LinkToSocket) {
            ASSERT_TRUE(bindSocket(dir.path() / "socket")) << c.what;
            ASSERT_TRUE(hostSymlink("socket", entry)) << c.what;
        } else {
            const char* const target = c.kind == Case::LinkToDevice      ? "/dev/null"
                                       : c.kind == Case::LinkToDirectory ? "."
                                                                         : "nowhere";
            ASSERT_TRUE(hostSymlink(target, entry)) << c.what;
        }
        const fs::path errors = dir.path() / "errors.txt";
#ifdef _WIN32
        Child::Options options;
        options.errors = errors;
        Child child(kTool, dir.path(), dir.path() / "console.txt", options);
#else
        Child child(toolAnyoneMayRun(), dir.path(), dir.path() / "console.txt", unprivileged(errors));
#endif
        EXPECT_EQ(child.wait().exitCode, 1) << c.what;
        EXPECT_EQ(readFile(dir.path() / "console.txt"), cp437Banner() + kInputMissing) << c.what;
        EXPECT_EQ(readFile(errors).value_or(""), text("tavrelin: "s + line + "\n")) << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "MISSIONS")) << c.what;
    }
}

TEST(Messages, MissingInputSaysWhereToRunTheTool) {
    // Where it looked and what to do: started elsewhere, from inside the ZIP as Explorer
    // opens it (a folder named after the ZIP in Temp), or in a directory that has since
    // been deleted, where there is nothing to name.
    const std::string elsewhere = "tavrelin: run this tool from the game's directory, the one with scenario.res\n";
    const std::string inZip =
        "tavrelin: this tool was started inside its ZIP: unpack the ZIP into the game directory first, the one with "
        "scenario.res, and run it there\n";
    struct Case {
        const char* what;
        const char* folder;
        const std::string& said;
    };
    for (const Case& c : {Case{"elsewhere", "Downloads", elsewhere},
                          Case{"inside the ZIP", "Temp/Temp1_tavrelin-1.1-windows-x86.zip", inZip},
                          Case{"in a folder of the ZIP", "Temp/Temp2_tavrelin.ZIP/tavrelin-1.1", inZip},
                          Case{"a folder that ends in zip", "Temp/Temp1_tavrelin-zip", elsewhere}}) {
        ScratchDir scratch;
        const fs::path dir = (scratch.path() / c.folder).make_preferred();
        fs::create_directories(dir);
        const Outcome r = runTool(dir);
        EXPECT_EQ(r.console, cp437Banner() + kInputMissing) << c.what;
        const std::u8string where = dir.u8string();
        EXPECT_EQ(r.errors,
                  text("tavrelin: no scenario.res in " + std::string(where.begin(), where.end()) + "\n" + c.said))
            << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(entries(dir).empty()) << c.what;
    }
}

#ifndef _WIN32
TEST(Messages, MissingInputInADeletedDirectorySaysItIsGone) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "gone");
    const Outcome r =
        run("/bin/sh", dir.path(), R"( -c 'cd gone && rmdir "$PWD" && exec ")" + kTool.string() + R"("')");
    EXPECT_EQ(r.console, cp437Banner() + kInputMissing);
    EXPECT_EQ(r.errors,
              "tavrelin: the directory this tool was started in has been deleted: run it from the game's "
              "directory, the one with scenario.res\n");
    EXPECT_EQ(r.status, 1);
}
#endif

#ifndef _WIN32
// A file next to `dir` rather than in it, for a run whose directory may not be written.
fs::path beside(const ScratchDir& dir, const std::string& name) {
    return dir.path().parent_path() / (dir.path().filename().string() + "-" + name);
}
#endif

TEST(Messages, InputWithoutAMissionSaysSo) {
    // Done and status 0 as before, and a line that says why MISSIONS stays empty.
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const std::string& input : {""s, "M7R"s, "MM7Rq M7M7Rq m7rq"s}) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", input);
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.console, done) << input;
        EXPECT_EQ(r.errors, text("tavrelin: scenario.res holds no mission mark, so no mission was written\n")) << input;
        EXPECT_EQ(r.status, 0) << input;
        EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty()) << input;
    }
}

#ifndef _WIN32
TEST(Messages, MissionsThatCannotBeMadeIsNamedFirst) {
    // A read-only copy of the game directory: MISSIONS cannot be made, nor the missions
    // beside scenario.res. A file named MISSIONS in the way, in a directory that can be
    // written, sends them there, which works and needs no word.
    struct Case {
        const char* what;
        bool readOnly;
    };
    const std::string failed = cp437Banner() + kScanStart + kDestinationFailed;
    for (const Case& c : {Case{"read-only directory", true}, Case{"a file named MISSIONS", false}}) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        if (!c.readOnly) {
            writeFile(dir.path() / "MISSIONS", "a file");
        }
        ownedByRunner({dir.path(), dir.path() / "scenario.res"});
        if (c.readOnly) {
            fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        }
        const fs::path errors = beside(dir, "errors.txt");
        const fs::path console = beside(dir, "console.txt");
        Child child(toolAnyoneMayRun(), dir.path(), console, unprivileged(errors));
        const int status = child.wait().exitCode;
        const std::string said = readFile(errors).value_or("");
        fs::permissions(dir.path(), fs::perms::owner_all);
        if (c.readOnly) {
            EXPECT_EQ(status, 1) << c.what;
            EXPECT_EQ(readFile(console), failed) << c.what;
            // One cause, said once: the game directory takes no file, MISSIONS nor a mission;
            // and what to do about it.
            EXPECT_EQ(said, "tavrelin: MISSIONS: Permission denied\n" + kCopyTheGame) << c.what;
        } else {
            EXPECT_EQ(status, 0) << c.what;
            EXPECT_EQ(said, "") << c.what;
        }
        fs::remove(console);
        fs::remove(errors);
    }
}
#endif

TEST(Messages, EmptyInputLeavesMissionsEmpty) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "");
    const Outcome r = runTool(dir.path(), " --help extra");
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "MISSIONS"));
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
}

TEST(Messages, MissionBytesPassUnchanged) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "head\x1A\r\nM7R\r\n\x1A\n\r\0\xFF\r\r\nM7Rlast\n"s);
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(missionFiles(dir.path() / "MISSIONS"),
              (std::vector<std::string>{"M7R\r\n\x1A\n\r\0\xFF\r\r\nM7R"s, "M7Rlast\n"}));
}

TEST(Messages, SampleIsWhatTheGeneratorMakes) {
    ScratchDir dir;
    const Outcome r = run(kMakeScenario, dir.path(), " scenario.res");
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(readFile(dir.path() / "scenario.res") == readFile(kSample));
}

TEST(Messages, SampleSplitsIntoItsSixMissions) {
    // The sample is the generator's defaults, so the generator says what its missions are.
    ScratchDir dir;
    const Scenario sample = makeScenario(dir.path(), 6000, 6, 1);
    ASSERT_TRUE(sample.input == readFile(kSample));
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
    expectMissions(dir.path() / "MISSIONS", sample);
}

TEST(Messages, InputOfManyBlocksSplitsExactly) {
    // Several read blocks, so marks and partial marks fall on block edges.
    ScratchDir dir;
    const Scenario scenario = makeScenario(dir.path(), 3000000, 150, 9);
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.status, 0);
    expectMissions(dir.path() / "MISSIONS", scenario);
}

TEST(Messages, InputPastFourGiBIsReadToTheEnd) {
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

TEST(Messages, GameDirectoryWithNonAsciiName) {
    ScratchDir scratch;
    const fs::path dir = scratch.path() / fs::path(u8"Spiele T\u00FCrvin \u00F1 \u65E5\u672C");
    fs::create_directory(dir);
    writeFile(dir / "scenario.res", "M7RoneM7Rtwo");
    const Outcome r = runTool(dir);
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(missionFiles(dir / "MISSIONS"), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
}

TEST(Messages, ResourceFileLookup) {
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

TEST(Messages, ReadErrorIsReported) {
    // Reading /proc/self/mem at offset 0 fails with EIO.
    ScratchDir dir;
    ASSERT_TRUE(hostSymlink("/proc/self/mem", dir.path() / "scenario.res"));
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kInputUnreadable);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
    expectReason(r.errors, "scenario.res", "Input/output error");
}

#ifndef _WIN32
TEST(Messages, ReadErrorWhileTheMissionBeforeItFailsToCommitSaysBoth) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // The read fails right after the first mission's closing mark, which completes that
    // mission; its rename fails too. Standard error names both, the read first.
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const Outcome r =
        runWithFault(dir.path(), "READ_FAILS_AT=9 TAVRELIN_FAULT_RENAMEAT_ERRNO=" + std::to_string(EROFS));
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kInputUnreadable);
    EXPECT_EQ(r.errors,
              "tavrelin: scenario.res: Input/output error\ntavrelin: MISSIONS/almap01.alm: Read-only file system\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
#endif
}
#endif

#ifndef _WIN32
TEST(Messages, ReadErrorPartWayKeepsTheMissionsBeforeIt) {
#ifndef FAILING_FS_EXE
    GTEST_SKIP() << "built without libfuse3 (apt-get install libfuse3-dev fuse3)";
#else
    ScratchDir scratch;
    const fs::path backing = scratch.path() / "input.res";
    const Scenario scenario = makeScenario(scratch.path(), 2000000, 1000, 3, "input.res");
    const fs::path mount = scratch.path() / "disk";
    const fs::path game = scratch.path() / "game";
    fs::create_directory(mount);
    fs::create_directory(game);
    const std::string console = cp437Banner() + kScanStart + kInputUnreadable;
    // Inside the first of the run's 256 KiB reads, inside the second, and at the byte right
    // after a mark: the mission that mark ends is complete, and stays.
    const std::size_t afterMark =
        std::ranges::find_if(scenario.missions, [](const Scenario::Mission& m) { return m.offset > 500000; })->offset +
        3;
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
        const std::vector<Scenario::Mission> expected = scenario.completeWithin(failAt);
        EXPECT_GT(expected.size(), 3u) << failAt;
        SCOPED_TRACE(failAt);
        expectMissions(game / "MISSIONS", scenario, expected);
    }
#endif
}
#endif

}  // namespace

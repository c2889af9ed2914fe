// The built program's mission files: rewrites, names that are taken, links, full disks, read-only files, faulty writes.
#include <regex>
#include <sstream>

#include "tool_run.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace tavrelin::test;

namespace {

#ifdef _WIN32
// Another program's handle, closed after a pause on a thread of its own; a Win32 thread, as
// the win32 thread model's libstdc++ has no std::thread.
struct LateClose {
    HANDLE handle;
    DWORD afterMs;
};

DWORD WINAPI closeLater(LPVOID parameter) {
    const auto* late = static_cast<const LateClose*>(parameter);
    Sleep(late->afterMs);
    CloseHandle(late->handle);
    return 0;
}
#endif

TEST(FilesAndLinks, SecondRunRewritesMissionFiles) {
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

TEST(FilesAndLinks, MissionsLeftFromALongerFileAreNamedAndKept) {
    // A patch or a mod with fewer missions than the file split before: the missions past the
    // new last one stay, and standard error says which they are and that they are not this
    // file's. Only names the numbering makes count, by number, however many digits.
    const std::string keeps = "tavrelin: MISSIONS keeps ";
    const std::string notThis = " not from this scenario.res:\ntavrelin: ";
    {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        const Scenario longer = makeScenario(dir.path(), 52000, 130, 5);
        ASSERT_EQ(runTool(dir.path()).status, 0);
        const Scenario shorter = makeScenario(dir.path(), 9600, 24, 6);
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, text(keeps + "106 missions" + notThis + "almap25.alm to almap130.alm\n"));
        EXPECT_EQ(entries(out).size(), 130u);
        for (const Scenario::Mission& m : shorter.missions) {
            EXPECT_TRUE(readFile(out / m.name) == shorter.bytes(m)) << m.name;
        }
        for (std::size_t i = 24; i < longer.missions.size(); ++i) {
            EXPECT_TRUE(readFile(out / longer.missions[i].name) == longer.bytes(longer.missions[i]))
                << longer.missions[i].name;
        }
    }
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> files;
        std::string errors;
    };
    const std::string notMissions = "almap7.alm almap007.alm almap00.alm almap03.alm.bak notes.txt";
    const Case cases[] = {
        {"gaps, and names past 99",
         "M7RoneM7Rtwo",
         {"almap03.alm", "almap04.alm", "almap05.alm", "almap07.alm", "almap100.alm"},
         keeps + "5 missions" + notThis + "almap03.alm to almap05.alm, almap07.alm and almap100.alm\n"},
        {"one", "M7Rone", {"almap02.alm"}, keeps + "1 mission" + notThis + "almap02.alm\n"},
        {"more gaps than a line can list",
         "M7Rone",
         {"almap03.alm", "almap05.alm", "almap07.alm", "almap09.alm", "almap11.alm", "almap13.alm", "almap15.alm"},
         keeps + "7 missions" + notThis + "almap03.alm to almap15.alm with gaps\n"},
        {"none from this file",
         "no mark",
         {"almap01.alm", "almap02.alm"},
         "tavrelin: scenario.res holds no mission mark, so no mission was written\n" + keeps + "2 missions" + notThis +
             "almap01.alm to almap02.alm\n"},
        {"only names the numbering makes", "M7Rone", {}, ""},
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        for (const std::string& name : c.files) {
            writeFile(out / name, "old " + name);
        }
        std::istringstream others(notMissions);
        for (std::string name; others >> name;) {
            writeFile(out / name, "not a mission");
        }
        // A directory at a name the numbering makes is no mission either.
        fs::create_directory(out / "almap40.alm");
        writeFile(dir.path() / "scenario.res", c.input);
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.console, done) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.errors, text(c.errors)) << c.what;
        for (const std::string& name : c.files) {
            if (name != "almap01.alm" || c.input == "no mark") {
                EXPECT_EQ(readFile(out / name), "old " + name) << c.what;
            }
        }
#ifdef FAULTS_LIBRARY
        // Again where the listing gives no file types, as some file systems' does: with the
        // lock, from the sweep's listing, and without (ENOLCK), from one after the run.
        for (const char* fault : {"READDIR_UNKNOWN=1", "READDIR_UNKNOWN=1 TAVRELIN_FAULT_FLOCK_ERRNO=37"}) {
            const Outcome untyped = runWithFault(dir.path(), fault);
            EXPECT_EQ(untyped.console, done) << c.what << ", " << fault;
            EXPECT_EQ(untyped.errors, text(c.errors)) << c.what << ", " << fault;
        }
#endif
    }
    {
        // A run that fails says nothing of what it did not reach.
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directories(out / "almap02.alm");
        writeFile(out / "almap05.alm", "old");
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors.find("not from this"), std::string::npos) << r.errors;
        EXPECT_EQ(readFile(out / "almap05.alm"), "old");
    }
}

TEST(FilesAndLinks, DirectoryThatCannotBeListedLeavesNoDescriptorOpen) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // fdopendir fails (no memory): the run goes on without the sweep and the listing of what
    // it did not write, and the descriptor opened for the listing is closed; the fault
    // library names one that is still open when the tool ends. With the lock and without.
    for (const char* fault : {"FDOPENDIR_FAILS=1", "FDOPENDIR_FAILS=1 TAVRELIN_FAULT_FLOCK_ERRNO=37"}) {
        ScratchDir dir;
        fs::create_directory(dir.path() / "MISSIONS");
        writeFile(dir.path() / "MISSIONS" / "almap05.alm", "old");
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        const Outcome r = runWithFault(dir.path(), fault);
        EXPECT_EQ(r.console, cp437Banner().append(kScanStart).append(kDone)) << fault;
        EXPECT_EQ(r.status, 0) << fault;
        EXPECT_EQ(r.errors, "") << fault;
        EXPECT_EQ(entries(dir.path() / "MISSIONS"),
                  (std::vector<std::string>{"almap01.alm", "almap02.alm", "almap05.alm"}))
            << fault;
        EXPECT_EQ(readFile(dir.path() / "MISSIONS" / "almap02.alm"), "M7Rtwo") << fault;
    }
#endif
}

TEST(FilesAndLinks, FileNamedMissionsSendsMissionsBesideInput) {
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

TEST(FilesAndLinks, MissionFileThatCannotBeReplacedStopsTheRunAtOnce) {
    // A directory at a mission's name, a mission the player made read-only to keep it, and
    // one of another user's that this one may not write. None is a brief refusal to wait
    // out; the file stays as it was, the missions before it are written, and standard error
    // says what is there and, for the player's own file, how to have it replaced.
    struct Case {
        const char* what;
        enum { Directory, ReadOnly, OthersFile } kind;
        const char* posixLine;
        const char* windowsLine;
    };
    const std::string failed = cp437Banner() + kScanStart + kDestinationFailed;
    for (const Case& c : {
             Case{"a directory", Case::Directory,
                  "MISSIONS/almap02.alm is a directory, not a mission file: move it away or rename it, and run this "
                  "tool again",
                  "MISSIONS\\almap02.alm is a folder, not a mission file: move it away or rename it, and run this tool "
                  "again"},
             Case{"read-only", Case::ReadOnly,
                  "MISSIONS/almap02.alm is read-only, so it was kept: to have it replaced, make it writable (chmod u+w "
                  "MISSIONS/almap02.alm) and run this tool again",
                  "MISSIONS\\almap02.alm is read-only, so it was kept: to have it replaced, clear the Read-only box in "
                  "its Properties and run this tool again"},
             Case{"another user's", Case::OthersFile, "MISSIONS/almap02.alm: Permission denied", nullptr},
         }) {
#ifdef _WIN32
        const char* const line = c.windowsLine;
        if (line == nullptr) {
            continue;  // every file is the host's root's
        }
#else
        const char* const line = c.posixLine;
        if (c.kind == Case::OthersFile && !runsAsNobody()) {
            continue;  // needs root to make a file of another user's
        }
#endif
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        if (c.kind == Case::Directory) {
            fs::create_directory(out / "almap02.alm");
        } else {
            writeFile(out / "almap02.alm", "kept");
            fs::permissions(out / "almap02.alm",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
#ifdef _WIN32
            SetFileAttributesW((out / "almap02.alm").c_str(), FILE_ATTRIBUTE_READONLY);
#endif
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
        ownedByRunner({dir.path(), out});
        if (c.kind != Case::OthersFile) {
            ownedByRunner({out / "almap02.alm"});
        }
        Child child(toolAnyoneMayRun(), dir.path(), console, unprivileged(errors));
#endif
        EXPECT_EQ(child.wait().exitCode, 1) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.what;
        EXPECT_EQ(readFile(console), failed) << c.what;
        EXPECT_EQ(readFile(errors).value_or(""), text("tavrelin: "s + line + "\n")) << c.what;
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << c.what;
        EXPECT_EQ(entries(out), (std::vector<std::string>{"almap01.alm", "almap02.alm"})) << c.what;
        if (c.kind != Case::Directory) {
            EXPECT_EQ(readFile(out / "almap02.alm"), "kept");
            EXPECT_EQ(fs::status(out / "almap02.alm").permissions() & fs::perms::owner_write, fs::perms::none);
#ifdef _WIN32
            SetFileAttributesW((out / "almap02.alm").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
        }
    }
}

TEST(FilesAndLinks, MissionFileHeldByAnotherProgramIsWaitedForBriefly) {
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
        LateClose late{held, static_cast<DWORD>(c.heldForMs)};
        const HANDLE release = c.heldForMs >= 0 ? CreateThread(nullptr, 0, closeLater, &late, 0, nullptr) : nullptr;
        if (c.heldForMs >= 0) {
            ASSERT_NE(release, nullptr);
        }
        const auto started = std::chrono::steady_clock::now();
        const Outcome r = runTool(dir.path());
        const auto took = std::chrono::steady_clock::now() - started;
        if (release != nullptr) {
            WaitForSingleObject(release, INFINITE);
            CloseHandle(release);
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

TEST(FilesAndLinks, RerunThatRunsOutOfSpaceKeepsCompleteFiles) {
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

TEST(FilesAndLinks, LinkInMissionsIsReplacedNotFollowed) {
    // Links to the resource file itself, to a file of the player's outside MISSIONS, to a
    // read-only one, to a directory and to a device.
    for (const std::string target : {"scenario.res", "keep.alm", "read-only.alm", "folder", "/dev/null"}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const std::string input = "M7RoneM7Rtwo";
        writeFile(dir.path() / "scenario.res", input);
        writeFile(dir.path() / "keep.alm", "keep");
        writeFile(dir.path() / "read-only.alm", "keep");
        ASSERT_TRUE(hostShell("chmod a-w '" + hostPath(dir.path() / "read-only.alm") + "'"));
        fs::create_directory(dir.path() / "folder");
        const std::string to = target.starts_with('/') ? target : "../" + target;
        ASSERT_TRUE(hostSymlink(to, out / "almap01.alm"));
        // And one where a run that was killed had its unfinished file.
        ASSERT_TRUE(hostSymlink(to, out / ".almap02.alm.part"));
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(readFile(dir.path() / "scenario.res"), input) << target;
        EXPECT_EQ(readFile(dir.path() / "keep.alm"), "keep") << target;
        EXPECT_EQ(readFile(dir.path() / "read-only.alm"), "keep") << target;
        EXPECT_EQ(entries(dir.path() / "folder"), std::vector<std::string>{}) << target;
#ifdef _WIN32
        if (target == "scenario.res") {
            // Wine treats a link as its target when it checks sharing, and the input is
            // open without delete sharing: the link cannot be replaced, and the run says so.
            EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
            EXPECT_EQ(r.status, 1);
            continue;
        }
        if (target != "keep.alm") {
            // Wine replaces a link made on the host only where it leads to a file that may be
            // written, and would delete or move what it leads to: it is left, and named.
            EXPECT_EQ(r.console, cp437Banner().append(kScanStart).append(kDestinationFailed)) << target;
            EXPECT_EQ(r.status, 1) << target;
            EXPECT_EQ(r.errors,
                      "tavrelin: MISSIONS\\almap01.alm is a link made outside Windows, which Wine cannot replace "
                      "without changing what it leads to: remove the link itself outside Wine, with rm, and run "
                      "this tool again\r\n")
                << target;
            EXPECT_TRUE(hostShell("test -L '" + hostPath(out / "almap01.alm") + "'")) << target;
            continue;
        }
#endif
        EXPECT_EQ(r.status, 0) << target;
        EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"})) << target;
        EXPECT_EQ(fs::symlink_status(out / "almap01.alm").type(), fs::file_type::regular) << target;
    }
}

// The line for a mission whose temporary was swapped for something else.
std::string swappedLine(const std::string& mission) {
#ifdef _WIN32
    return "tavrelin: MISSIONS\\" + mission +
           " was swapped for something else while it was written, so it was not put in place: another program or "
           "user changes files in that folder\r\n";
#else
    return "tavrelin: MISSIONS/" + mission +
           " was swapped for something else while it was written, so it was not put in place: another program or "
           "user changes files in that directory\n";
#endif
}

TEST(FilesAndLinks, LinkSwappedInAtATemporaryIsNeverPutInPlace) {
    // Whoever may write in MISSIONS renames a link to a file outside it onto a mission's
    // temporary while it is written (`ln -s ../keep.alm e; mv -T e .almapNN.alm.part`): the
    // run never says "Done!" over it, and the file outside keeps its place and bytes. Under
    // Wine a rename by that name moves the link's target and a delete deletes it; on Linux the
    // rename would put the link in place. Also with a directory at the mission's name, which
    // fails the mission and has its temporary removed.
#ifdef _WIN32
    // Under Wine the link is swapped in from the host side while a 300 MiB second mission is
    // written.
    for (const bool directoryAtMission : {false, true}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        writeFile(dir.path() / "scenario.res", "M7RoneM7R");
        fs::resize_file(dir.path() / "scenario.res", 9 + (std::uintmax_t{300} << 20));
        std::ofstream(dir.path() / "scenario.res", std::ios::binary | std::ios::app) << "M7Rend";
        writeFile(dir.path() / "keep.alm", "keep");
        if (directoryAtMission) {
            fs::create_directory(out / "almap02.alm");
        }
        const std::string part = hostPath(out / ".almap02.alm.part");
        ASSERT_TRUE(hostShell("cd '" + hostPath(out) + "' && (n=0; while [ ! -e '" + part +
                              "' ] && [ $n -lt 200000 ]; do n=$((n+1)); done; ln -s ../keep.alm e && mv -T e '" + part +
                              "') >/dev/null 2>&1 &"));
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.console, cp437Banner().append(kScanStart).append(kDestinationFailed)) << directoryAtMission;
        EXPECT_EQ(r.status, 1) << directoryAtMission;
        EXPECT_EQ(readFile(dir.path() / "keep.alm"), "keep") << directoryAtMission;
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << directoryAtMission;
        if (!directoryAtMission) {
            EXPECT_EQ(r.errors, swappedLine("almap02.alm"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(out / "almap02.alm")));
        }
    }
#elif !defined(FAULTS_LIBRARY)
    GTEST_SKIP() << "built without the fault library";
#else
    // On Linux the fault library swaps it in at the first mission's temporary as its first
    // bytes are written, and just before the call that renames it, after the run's last look at the
    // name: then the rename puts the link in place, and the look after it tells. With the
    // lock, and with names of the run's own (no lock). MISSIONS is its group's to write, as a
    // shared folder is: in one only this user may write, no other hand can swap anything in,
    // and the run takes no look.
    struct Case {
        const char* at;
        bool lock;
        bool directoryAtMission;
    };
    const Case cases[] = {
        {"write", true, false},     {"write", false, false}, {"renameat", true, false},
        {"renameat", false, false}, {"write", true, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.at) + (c.lock ? ", locked" : ", own names") +
                                 (c.directoryAtMission ? ", a directory at the mission's name" : "");
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        fs::permissions(out, fs::perms::group_write, fs::perm_options::add);
        if (!c.lock) {
            fs::create_directory(out / ".tavrelin.lock");
        }
        if (c.directoryAtMission) {
            fs::create_directory(out / "almap01.alm");
        }
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        writeFile(dir.path() / "keep.alm", "keep");
        const Outcome r = runWithFault(dir.path(), "SWAP_AT=" + std::string(c.at) +
                                                       " TAVRELIN_FAULT_SWAP_TO=" + (dir.path() / "keep.alm").string());
        EXPECT_EQ(r.console, cp437Banner().append(kScanStart).append(kDestinationFailed)) << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(readFile(dir.path() / "keep.alm"), "keep") << what;
        if (c.directoryAtMission) {
            // Refused before the rename; the link at the temporary's name is left as it is.
            EXPECT_EQ(fs::symlink_status(out / "almap01.alm").type(), fs::file_type::directory) << what;
            continue;
        }
        EXPECT_EQ(r.errors, swappedLine("almap01.alm")) << what;
        // Swapped in while written, the link is never renamed; swapped in after the last look,
        // it is what the rename put in place, and the run said so.
        EXPECT_EQ(fs::symlink_status(out / "almap01.alm").type(),
                  std::string(c.at) == "write" ? fs::file_type::not_found : fs::file_type::symlink)
            << what;
    }
#endif
}

TEST(FilesAndLinks, HardLinkedCopyKeepsItsBytes) {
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

TEST(FilesAndLinks, FifoAtMissionNameIsReplaced) {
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
TEST(FilesAndLinks, MissionsThatCanBeWrittenButNotReadTakeTheMissions) {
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
#endif

#ifndef _WIN32
TEST(FilesAndLinks, WriteThatTakesNothingIsAFailure) {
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
#endif

#ifndef _WIN32
TEST(FilesAndLinks, FileSizeLimitIsAFailedWrite) {
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7R" + std::string(1 << 20, 'x'));
    // ulimit -f counts 512-byte blocks in dash, KiB in bash: below 1 MiB in both.
    const Outcome r = run("/bin/sh", dir.path(), " -c 'ulimit -f 200; exec \"" + kTool.string() + "\"'");
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(entries(dir.path() / "MISSIONS").empty());
}
#endif

#ifndef _WIN32
TEST(FilesAndLinks, ReplacedMissionKeepsItsModeOwnerAndGroupAsCpWould) {
    // The player (nobody, also in group 4242) replaces missions made by others: the owner
    // is kept where the player may give it, the group where the player is in it, the
    // permission bits always. Root gives every owner back: `sudo tavrelin` leaves the
    // player's missions the player's.
    if (!runsAsNobody()) {
        GTEST_SKIP() << "needs root to make files of other users";
    }
    constexpr unsigned kPlayers = 4242;
    constexpr unsigned kOthers = 4343;
    constexpr unsigned kRoot = 0;
    struct Case {
        const char* what;
        bool asRoot;
        int setGroupIdDirectory;      // MISSIONS's group if it is set-group-ID, else -1
        unsigned owner, group, mode;  // of the old file; mode 0 for none
        unsigned keptOwner, keptGroup, keptMode;
    };
    const Case cases[] = {
        {"the player's, group-shared", false, -1, kNobody, kPlayers, 0660, kNobody, kPlayers, 0660},
        {"another user's, in the player's group", false, -1, kRoot, kPlayers, 0664, kNobody, kPlayers, 0664},
        {"the player's, in a group the player is not in", false, -1, kNobody, kOthers, 0646, kNobody, kNobody, 0646},
        {"a new name", false, -1, 0, 0, 0, kNobody, kNobody, 0644},
        {"the player's own group, in a set-group-ID MISSIONS", false, kPlayers, kNobody, kNobody, 0644, kNobody,
         kNobody, 0644},
        {"a new name, in a set-group-ID MISSIONS", false, kPlayers, 0, 0, 0, kNobody, kPlayers, 0644},
        {"the player's, private, replaced by root", true, -1, kNobody, kNobody, 0600, kNobody, kNobody, 0600},
        {"a new name, made by root", true, -1, 0, 0, 0, kRoot, kRoot, 0644},
    };
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const fs::path mission = out / "almap01.alm";
        if (c.mode != 0) {
            writeFile(mission, "old");
            ASSERT_EQ(::chown(mission.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(::chmod(mission.c_str(), c.mode), 0);
        }
        writeFile(dir.path() / "scenario.res", "M7Rnew");
        ownedByRunner({dir.path(), out});
        if (c.setGroupIdDirectory >= 0) {
            ASSERT_EQ(::chown(out.c_str(), kNobody, static_cast<gid_t>(c.setGroupIdDirectory)), 0);
            ASSERT_EQ(::chmod(out.c_str(), 02775), 0);
        }
        Child::Options options = unprivileged(dir.path() / "errors.txt");
        if (c.asRoot) {
            options.asUser = -1;
        }
        options.groups = {kPlayers};
        Child child(c.asRoot ? kTool : toolAnyoneMayRun(), dir.path(), dir.path() / "console.txt", options);
        EXPECT_EQ(child.wait().exitCode, 0) << c.what;
        EXPECT_EQ(readFile(dir.path() / "errors.txt"), "") << c.what;
        struct stat status {};
        ASSERT_EQ(::lstat(mission.c_str(), &status), 0) << c.what;
        EXPECT_EQ(status.st_uid, c.keptOwner) << c.what;
        EXPECT_EQ(status.st_gid, c.keptGroup) << c.what;
        EXPECT_EQ(status.st_mode & 07777, c.keptMode) << c.what;
        EXPECT_EQ(readFile(mission), "M7Rnew") << c.what;
    }
    ::umask(saved);
}

// `path`'s access ACL as getfacl writes it, numeric, or "" where it cannot be read.
std::string accessAcl(const fs::path& path) {
    const fs::path listing = path.parent_path() / ".." / "acl.txt";
    if (!hostShell("getfacl -c -n '" + path.string() + "' > '" + listing.string() + "' 2>/dev/null")) {
        return "";
    }
    std::string acl = readFile(listing).value_or("");
    fs::remove(listing);
    return acl;
}

TEST(FilesAndLinks, ReplacedMissionKeepsItsAccessControlList) {
    // What the player set with setfacl on a mission stays when it is rewritten, and so does
    // its absence: a default ACL on MISSIONS reaches new missions only. getfacl shows the
    // permission bits too.
    {
        ScratchDir probe;
        writeFile(probe.path() / "probe", "");
        if (!hostShell("setfacl -m u:4001:r '" + (probe.path() / "probe").string() + "' 2>/dev/null")) {
            GTEST_SKIP() << "the scratch directory's file system has no ACLs";
        }
    }
    struct Case {
        const char* what;
        const char* defaultAcl;  // setfacl -d -m on MISSIONS, before the old mission is made
        const char* oldAcl;      // what the player then did to it: setfacl's arguments
    };
    const Case cases[] = {
        {"inherited entries the player removed", "u:4001:r", "-b"},
        {"an entry the player changed", "u:4001:r", "-m u:4001:rw,u:4002:r"},
        {"an entry the player added", nullptr, "-m u:4002:rw"},
        {"a mask the player narrowed", nullptr, "-m u:4002:rw,g::rw,m::r"},
        {"an inherited one kept as it was", "u:4001:r,o::-", nullptr},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        const fs::path mission = out / "almap01.alm";
        fs::create_directory(out);
        if (c.defaultAcl != nullptr) {
            ASSERT_TRUE(hostShell("setfacl -d -m " + std::string(c.defaultAcl) + " '" + out.string() + "'")) << c.what;
        }
        writeFile(mission, "old");
        if (c.oldAcl != nullptr) {
            ASSERT_TRUE(hostShell("setfacl " + std::string(c.oldAcl) + " '" + mission.string() + "'")) << c.what;
        }
        const std::string before = accessAcl(mission);
        ASSERT_NE(before, "") << c.what;
        writeFile(dir.path() / "scenario.res", "M7RnewM7Rtwo");
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.errors, "") << c.what;
        EXPECT_EQ(readFile(mission), "M7RnewM7R") << c.what;
        EXPECT_EQ(accessAcl(mission), before) << c.what;
#ifdef FAULTS_LIBRARY
        // A kernel older than getxattrat (Linux 6.13): the ACL is read through the file.
        const Outcome older = runWithFault(dir.path(), "NO_SYSCALL=464");
        EXPECT_EQ(older.status, 0) << c.what;
        EXPECT_EQ(accessAcl(mission), before) << c.what << ", without getxattrat";
        // The one call fails with an error of its own (EINVAL): the ACL is read through the
        // file all the same.
        const Outcome refusedCall = runWithFault(dir.path(), "SYSCALL_ERRNO=464:" + std::to_string(EINVAL));
        EXPECT_EQ(refusedCall.status, 0) << c.what;
        EXPECT_EQ(accessAcl(mission), before) << c.what << ", with getxattrat failing";
        // Neither way reads it: the mission is kept as it was, and the run says why.
        const Outcome unread = runWithFault(dir.path(), "SYSCALL_ERRNO=464:" + std::to_string(EINVAL) +
                                                            " TAVRELIN_FAULT_FGETXATTR_ERRNO=" + std::to_string(EIO));
        EXPECT_EQ(unread.console, cp437Banner().append(kScanStart).append(kDestinationFailed)) << c.what;
        EXPECT_EQ(unread.errors, "tavrelin: MISSIONS/almap01.alm: Input/output error\n") << c.what;
        EXPECT_EQ(readFile(mission), "M7RnewM7R") << c.what;
        EXPECT_EQ(accessAcl(mission), before) << c.what << ", when it cannot be read";
        if (c.defaultAcl != nullptr) {
            // Stopped as each temporary is made, before the old ACL is set on it: what
            // MISSIONS hands down gives no one but its owner the new bytes meanwhile.
            const std::string born = (dir.path() / "born.txt").string();
            ASSERT_TRUE(hostShell(
                "cd '" + dir.path().string() +
                "' && LD_PRELOAD='" FAULTS_LIBRARY "' TAVRELIN_FAULT_SIGNAL_AFTER_CREATE=19 '" + kTool.string() +
                "' >/dev/null 2>&1 & p=$!; n=0; while [ $n -lt 3000 ]; do "
                "s=$(cut -d' ' -f3 /proc/$p/stat 2>/dev/null); case \"$s\" in ''|Z) break;; esac; "
                "if [ \"$s\" = T ]; then getfacl -c -n -e '" +
                out.string() + "'/.*.part >> '" + born +
                "' 2>/dev/null; kill -CONT $p; fi; sleep 0.01; n=$((n+1)); done; kill -CONT $p 2>/dev/null; wait $p"))
                << c.what;
            const std::string entries = readFile(born).value_or("");
            EXPECT_NE(entries.find("user::"), std::string::npos) << c.what << ": no temporary was seen";
            std::istringstream lines(entries);
            for (std::string line; std::getline(lines, line);) {
                if (line.empty() || line.starts_with("user::") || line.starts_with("mask::")) {
                    continue;
                }
                const std::size_t effective = line.find("#effective:");
                const std::string rights =
                    effective != std::string::npos ? line.substr(effective + 11, 3) : line.substr(line.size() - 3);
                EXPECT_EQ(rights, "---") << c.what << ": a temporary was born with " << line;
            }
            EXPECT_EQ(accessAcl(mission), before) << c.what << ", after the stops";
        }
#endif
        if (c.defaultAcl != nullptr) {
            EXPECT_NE(accessAcl(out / "almap02.alm").find("user:4001:r"), std::string::npos)
                << c.what << ": a new mission takes the default ACL";
        }
    }
}

TEST(FilesAndLinks, MissionThePlayerMayNotReadIsReplacedWithItsAccessControlList) {
    // Without getxattrat (Linux before 6.13, Debian 12's), the old mission's ACL is read
    // through the file: one the player may write but not read is opened for writing, one
    // they may do neither with is asked through /proc, and then refused as read-only.
    if (!runsAsNobody() || faultsAnyoneMayLoad().empty()) {
        GTEST_SKIP() << "needs root to run the tool as nobody, and the fault library";
    }
    struct Case {
        unsigned mode;
        bool done;
        const char* errors;
        const char* kept;  // almap02.alm afterwards
    };
    const Case cases[] = {
        {0200, true, "", "M7RtwoM7R"},
        {0000, false,
         "tavrelin: MISSIONS/almap02.alm is read-only, so it was kept: to have it replaced, make it writable "
         "(chmod u+w MISSIONS/almap02.alm) and run this tool again\n",
         "old"},
    };
    for (const bool withCall : {true, false}) {
        for (const Case& c : cases) {
            ScratchDir dir;
            const fs::path out = dir.path() / "MISSIONS";
            const fs::path mission = out / "almap02.alm";
            fs::create_directory(out);
            writeFile(mission, "old");
            writeFile(dir.path() / "scenario.res", "M7RoneM7RtwoM7Rthree");
            ownedByRunner({dir.path(), out, mission});
            ASSERT_EQ(::chmod(mission.c_str(), c.mode), 0);
            const fs::path console = dir.path() / "console.txt";
            const fs::path errors = dir.path() / "errors.txt";
            ::setenv("LD_PRELOAD", faultsAnyoneMayLoad().c_str(), 1);
            if (!withCall) {
                ::setenv("TAVRELIN_FAULT_NO_SYSCALL", "464", 1);
            }
            Child child(toolAnyoneMayRun(), dir.path(), console, unprivileged(errors));
            ::unsetenv("LD_PRELOAD");
            ::unsetenv("TAVRELIN_FAULT_NO_SYSCALL");
            const std::string what = std::to_string(c.mode) + (withCall ? "" : ", without getxattrat");
            EXPECT_EQ(child.wait().exitCode, c.done ? 0 : 1) << what;
            EXPECT_EQ(readFile(console), cp437Banner() + kScanStart + (c.done ? kDone : kDestinationFailed)) << what;
            EXPECT_EQ(readFile(errors), c.errors) << what;
            struct stat status {};
            ASSERT_EQ(::lstat(mission.c_str(), &status), 0) << what;
            EXPECT_EQ(status.st_mode & 07777, c.mode) << what;
            ASSERT_EQ(::chmod(mission.c_str(), 0600), 0);
            EXPECT_EQ(readFile(mission), c.kept) << what;
            EXPECT_EQ(fs::exists(out / "almap03.alm"), c.done) << what;
        }
    }
}

TEST(FilesAndLinks, MissionsThatTakesNoFileIsNamedNotItsFiles) {
    // A MISSIONS the player may not write: with no lock file there, the run has no lock and
    // would write under a name of its own; with one it may write, the lock and the usual
    // name. Either way the folder is the cause, and the line names it, not the hidden
    // temporary it could not make.
    const std::string failed = cp437Banner() + kScanStart + kDestinationFailed;
    for (const bool lockFile : {false, true}) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        if (lockFile) {
            writeFile(out / ".tavrelin.lock", "");
        }
        writeFile(dir.path() / "scenario.res", "M7Rone");
        ownedByRunner({dir.path(), out});
        if (lockFile) {
            ownedByRunner({out / ".tavrelin.lock"});
        }
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const fs::path errors = dir.path() / "errors.txt";
        Child child(toolAnyoneMayRun(), dir.path(), dir.path() / "console.txt", unprivileged(errors));
        EXPECT_EQ(child.wait().exitCode, 1) << lockFile;
        EXPECT_EQ(readFile(dir.path() / "console.txt"), failed) << lockFile;
        EXPECT_EQ(readFile(errors), "tavrelin: MISSIONS: Permission denied\n" + kCopyTheGame) << lockFile;
        fs::permissions(out, fs::perms::owner_all);
    }
}
#endif

TEST(FilesAndLinks, DiskThatTakesNoFileNamesMissions) {
    // A read-only copy of the game, with MISSIONS and without, and a disk whose table of
    // files is full: the reason is the system's, said once, of MISSIONS, and no line names
    // a temporary or the lock file. Windows words it in its own language. Only a disk that
    // no space mends says to copy the game.
    struct Case {
        const char* what;
        bool readOnly;
        bool withMissions;
        const char* posixReason;
    };
    const std::string failed = cp437Banner() + kScanStart + kDestinationFailed;
    for (const Case& c : {Case{"a read-only disk", true, false, "Read-only file system"},
                          Case{"a read-only disk with MISSIONS", true, true, "Read-only file system"},
                          Case{"no file left to make", false, true, "No space left on device"}}) {
        ScratchDir scratch;
        const fs::path dir = scratch.path() / "game";
        fs::create_directory(dir);
        const std::string host = hostPath(dir);
        // Three files on the full disk: its root, scenario.res and MISSIONS.
        if (!hostShell("mount -t tmpfs -o size=64k,nr_inodes=3 tmpfs '" + host + "' 2>/dev/null")) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        writeFile(dir / "scenario.res", "M7RoneM7Rtwo");
        if (c.withMissions) {
            fs::create_directory(dir / "MISSIONS");
        }
        if (c.readOnly) {
            EXPECT_TRUE(hostShell("mount -o remount,ro '" + host + "'")) << c.what;
        }
        const Outcome r = runTool(dir);
        EXPECT_TRUE(hostShell("umount '" + host + "'")) << c.what;
        EXPECT_EQ(r.console, failed) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
#ifdef _WIN32
        static_cast<void>(c.posixReason);
        const std::string reason = r.errors.substr(0, r.errors.find('\n') + 1);
        EXPECT_TRUE(reason.starts_with("tavrelin: MISSIONS: ") && reason.ends_with("\r\n"))
            << c.what << ": " << r.errors;
        EXPECT_EQ(r.errors.substr(reason.size()), c.readOnly ? kCopyTheGame : "") << c.what;
#else
        EXPECT_EQ(r.errors, "tavrelin: MISSIONS: "s + c.posixReason + "\n" + (c.readOnly ? kCopyTheGame : ""))
            << c.what;
#endif
    }
}

#ifdef _WIN32
TEST(FilesAndLinks, GameUnderProgramFilesSaysWhereToCopyIt) {
    // Windows lets no program that is not run as administrator write in Program Files: one
    // line names the folder and says what to do. Staged from the host side as a folder
    // there that no one may change, not even root (Wine makes the refusal Windows' own).
    wchar_t programFiles[MAX_PATH]{};
    ASSERT_NE(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH), 0u);
    const fs::path game = fs::path(programFiles) / ("Tavrelin test " + std::to_string(processId()));
    fs::create_directory(game);
    writeFile(game / "scenario.res", "M7RoneM7Rtwo");
    if (!hostShell("chattr +i '" + hostPath(game) + "' 2>/dev/null")) {
        fs::remove_all(game);
        GTEST_SKIP() << "this file system has no immutable folders, or they need root";
    }
    const Outcome r = runTool(game);
    EXPECT_TRUE(hostShell("chattr -i '" + hostPath(game) + "'"));
    const std::vector<std::string> left = entries(game);
    fs::remove_all(game);
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.errors, text("tavrelin: Windows lets no program write in " + game.string() +
                             ": copy that folder to one of your own, such as C:\\Games, and run this tool in the "
                             "copy\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(left, std::vector<std::string>{"scenario.res"});
}
#endif

#ifdef _WIN32
TEST(FilesAndLinks, ReplacedMissionKeepsItsHiddenAndSystemAttributes) {
    // What a player sets in Explorer's Properties; a new mission gets none of it.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    const fs::path mission = out / "almap01.alm";
    writeFile(mission, "old");
    constexpr DWORD kSet = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    SetFileAttributesW(mission.c_str(), kSet);
    if ((GetFileAttributesW(mission.c_str()) & kSet) != kSet) {
        GTEST_SKIP() << "this file system keeps no such attributes";
    }
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const Outcome r = runTool(dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(mission), "M7RoneM7R");
    EXPECT_EQ(GetFileAttributesW(mission.c_str()) & (kSet | FILE_ATTRIBUTE_READONLY), kSet);
    EXPECT_EQ(GetFileAttributesW((out / "almap02.alm").c_str()) & kSet, 0u);
    SetFileAttributesW(mission.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace

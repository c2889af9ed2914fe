// Mission files in a real directory: full disks, names that are taken, unfinished files, leftovers.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "files/directory_sink.hpp"
#include "files/output_directory.hpp"
#include "memory_sink.hpp"
#include "scratch.hpp"
#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;
using tavrelin::DirectorySink;
using tavrelin::MissionSplitter;
using tavrelin::OutputDirectory;
using tavrelin::test::bytesOf;
using tavrelin::test::entries;
using tavrelin::test::hostPath;
using tavrelin::test::hostShell;
using tavrelin::test::hostSymlink;
using tavrelin::test::readFile;
using tavrelin::test::ScratchDir;
using tavrelin::test::SmallDisk;
using tavrelin::test::writeFile;

namespace {

// All three missions go in through one feed, so its false result says only that some step failed.
// The checks after it show where: mission 1, "M7RoneM7R", was complete and stays, while the
// directory holding mission 2's name is untouched.
TEST(MissionFiles, NameTakenByADirectoryStopsTheSplit) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "almap02.alm");
    OutputDirectory output;
    ASSERT_FALSE(output.open(dir.path()));
    DirectorySink sink(output);
    MissionSplitter splitter(sink);
    EXPECT_FALSE(splitter.feed(bytesOf("M7RoneM7RtwoM7Rthree")));
    EXPECT_EQ(readFile(dir.path() / "almap01.alm"), "M7RoneM7R");
    EXPECT_TRUE(fs::is_directory(dir.path() / "almap02.alm"));
    // The exact listing also rules out a leftover temporary and a third mission. No lock was taken
    // here, so no ".tavrelin.lock" is expected.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"almap01.alm", "almap02.alm"}));
}

TEST(MissionFiles, DataThatCannotBeWrittenOutIsReported) {
    // A 16 KiB disk: 40 KiB fit in the file's buffer but not on the disk.
    const std::string big = "M7R" + std::string(40 << 10, 'x');
    struct Failure {
        const char* what;
        std::string input;
        // False when the error must already show in feed. True when the bytes still sit in the
        // buffer as feed returns, so that only close() can report it.
        bool feedSucceeds;
    };
    const Failure cases[] = {
        {"the last mission: its close at the end of the input fails", big, true},
        {"an earlier mission: its close at the next mark fails, so no new file is begun", big + "M7Rdef", false},
        {"a run too long for the buffer fails at once", "M7R" + std::string(1 << 20, 'x'), false},
    };
    for (const Failure& c : cases) {
        ScratchDir scratch;
        // Declared before the output, the sink and the splitter, so that it is destroyed after
        // them: a disk with a file still open on it cannot be unmounted. The scratch directory
        // around it goes last.
        const SmallDisk disk(scratch.path() / "disk", 16);
        REQUIRE_MOUNTED(disk);
        OutputDirectory output;
        ASSERT_FALSE(output.open(scratch.path() / "disk"));
        DirectorySink sink(output);
        MissionSplitter splitter(sink);
        EXPECT_EQ(splitter.feed(bytesOf(c.input)), c.feedSucceeds) << c.what;
        // close() has to fail even where feed has failed already, so a caller that checks only the
        // last step still learns of the loss.
        EXPECT_FALSE(splitter.close()) << c.what;
        // No half mission under its name, and no unfinished file left behind.
        EXPECT_TRUE(entries(scratch.path() / "disk").empty()) << c.what;
    }
}

// open() gives an error that tests true on failure, so the EXPECT_TRUE below wants it to fail. The
// split goes on regardless: the "a" after the mark settles mission 1, and beginning that mission
// must turn the missing directory into a failure.
TEST(MissionFiles, MissingDirectoryIsReportedAtTheFirstMission) {
    ScratchDir dir;
    OutputDirectory output;
    EXPECT_TRUE(output.open(dir.path() / "no such directory"));
    DirectorySink sink(output);
    MissionSplitter splitter(sink);
    EXPECT_FALSE(splitter.feed(bytesOf("M7Rabc")));
    EXPECT_FALSE(splitter.close());
    // Read after close(), which must not wipe the recorded name or error.
    EXPECT_EQ(splitter.failure().file, "almap01.alm");
    EXPECT_TRUE(splitter.failure().error);
}

// The second mark ends mission 1 and leaves mission 2 open with "M7Rtw". No close() follows, so
// leaving the inner scope is what discards it.
TEST(MissionFiles, UnfinishedMissionStaysUnderItsTemporaryNameUntilDiscarded) {
    ScratchDir dir;
    {
        OutputDirectory output;
        ASSERT_FALSE(output.open(dir.path()));
        ASSERT_FALSE(output.lock([] {}));
        DirectorySink sink(output);
        MissionSplitter splitter(sink);
        EXPECT_TRUE(splitter.feed(bytesOf("M7RoneM7Rtw")));
        EXPECT_EQ(entries(dir.path()),
                  (std::vector<std::string>{".almap02.alm.part", ".tavrelin.lock", "almap01.alm"}));
    }
    // The splitter was declared last and is destroyed first, while the sink and the output it
    // discards through still exist. The lock file is gone by now as well.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"almap01.alm"});
    EXPECT_EQ(readFile(dir.path() / "almap01.alm"), "M7RoneM7R");
}

TEST(MissionFiles, StaleTemporariesOfEveryNumberGoAndNothingElse) {
    ScratchDir dir;
    std::vector<std::string> stale = {".almap01.alm.part", ".almap07.alm.part", ".almap123.alm.part"};
    std::vector<std::string> kept = {
        ".almap.alm.part",
        ".almap01.alm",
        ".almap1x.alm.part",
        ".almap01.alm.part.bak",
        "almap01.alm",
        "almap01.alm.part",
        "notes.txt",
        // Numbers written as the numbering never writes them.
        ".almap1.alm.part",
        ".almap00.alm.part",
        ".almap001.alm.part",
        ".almap0100.alm.part",
        ".almap+1.alm.part",
        ".almap99999999999999999999.alm.part",
        // Names of a run's own as no run writes them.
        ".almap01.alm.4242.part",
        ".almap01.alm.4242.1.1.part",
        ".almap01.alm.04242.1.part",
        ".almap01.alm.4242.x.part",
        ".almap01.alm..1.part",
        ".almap1.alm.4242.1.part",
    };
    // A name of a run's own that no process holds is a killed run's (on Windows one is
    // always kept).
    const std::string killed = ".almap01.alm.4242.1.part";
#ifdef _WIN32
    kept.push_back(killed);
#else
    stale.push_back(killed);
    // One that a live run holds, and a directory at such a name.
    const std::string live = ".almap02.alm.4242.2.part";
    kept.push_back(live);
    kept.emplace_back(".almap03.alm.4242.3.part");
    // A FIFO at such a name, which no sweep opens or removes.
    kept.emplace_back(".almap04.alm.4242.4.part");
#endif
    for (const auto& names : {stale, kept}) {
        for (const std::string& name : names) {
            writeFile(dir.path() / name, name);
        }
    }
#ifndef _WIN32
    fs::remove(dir.path() / ".almap03.alm.4242.3.part");
    fs::create_directory(dir.path() / ".almap03.alm.4242.3.part");
    fs::remove(dir.path() / ".almap04.alm.4242.4.part");
    ASSERT_EQ(::mkfifo((dir.path() / ".almap04.alm.4242.4.part").c_str(), 0666), 0);
    const int held = ::open((dir.path() / live).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
#endif
    {
        // Only the holder of the lock sweeps the usual names; on Windows its lock file goes
        // with it.
        OutputDirectory output;
        ASSERT_FALSE(output.open(dir.path()));
        ASSERT_FALSE(output.lock([] {}));
        output.removeStaleTemporaries();
    }
#ifndef _WIN32
    ::close(held);
#endif
    std::vector<std::string> expected = kept;
    std::ranges::sort(expected);
    EXPECT_EQ(entries(dir.path()), expected);
}

TEST(MissionFiles, TakenTemporaryNameIsLeftAloneForANameOfTheRunsOwn) {
    // What a killed run may leave that no sweep removes: a file it cannot list (or, without
    // the lock, may not touch), a directory, a link to where nothing is. Without the lock
    // the run never uses the usual name, which another run may be writing under.
    enum class Taken { File, Directory, Link };
    for (const bool locked : {true, false}) {
        for (const Taken taken : {Taken::File, Taken::Directory, Taken::Link}) {
            const std::string what =
                std::string(locked ? "locked, " : "not locked, ") + (taken == Taken::File        ? "a file"
                                                                     : taken == Taken::Directory ? "a directory"
                                                                                                 : "a link");
            ScratchDir dir;
            const fs::path part = dir.path() / ".almap01.alm.part";
            if (taken == Taken::File) {
                writeFile(part, "a killed run's");
            } else if (taken == Taken::Directory) {
                fs::create_directory(part);
            } else {
                // The target is relative to the link's own directory, so it means "nowhere" beside
                // the scratch directory. The check near the end looks there for a file written
                // through the link.
                ASSERT_TRUE(hostSymlink("../nowhere", part));
            }
            std::vector<std::string> during;
            {
                OutputDirectory output;
                ASSERT_FALSE(output.open(dir.path()));
                if (locked) {
                    ASSERT_FALSE(output.lock([] {}));
                }
                DirectorySink sink(output);
                MissionSplitter splitter(sink);
                EXPECT_TRUE(splitter.feed(bytesOf("M7RoneM7Rtw"))) << what;
                // Listed while mission 2 is still open, since its temporary name is gone once
                // close() has succeeded.
                during = entries(dir.path());
                EXPECT_TRUE(splitter.close()) << what;
            }
            // Mission 2's usual name is free: the run with the lock writes under it.
            const std::regex second(locked ? R"(\.almap02\.alm\.part)" : R"(\.almap02\.alm\.[0-9]+\.[0-9]+\.part)");
            EXPECT_TRUE(std::ranges::any_of(during, [&](const std::string& name) {
                return std::regex_match(name, second);
            })) << what;
            EXPECT_EQ(readFile(dir.path() / "almap01.alm"), "M7RoneM7R") << what;
            EXPECT_EQ(readFile(dir.path() / "almap02.alm"), "M7Rtw") << what;
            // The host's own look: Wine shows no link to nowhere.
            const char* const type = taken == Taken::File ? "-f" : taken == Taken::Directory ? "-d" : "-L";
            // -f and -d follow a link, while -L looks at the link itself and so holds for one that
            // leads nowhere.
            EXPECT_TRUE(hostShell(std::string("test ") + type + " '" + hostPath(part) + "'")) << what;
#ifdef _WIN32
            // The listing cannot show the dangling link here, so only the two missions are
            // expected and the checks that follow are skipped.
            if (taken == Taken::Link) {
                EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"almap01.alm", "almap02.alm"})) << what;
                continue;
            }
#endif
            // The blocked name is still there, and neither the lock file nor a temporary of the
            // run's own remains.
            EXPECT_EQ(entries(dir.path()),
                      (std::vector<std::string>{".almap01.alm.part", "almap01.alm", "almap02.alm"}))
                << what;
            EXPECT_FALSE(fs::exists(dir.path().parent_path() / "nowhere")) << what;
            if (taken == Taken::File) {
                EXPECT_EQ(readFile(part), "a killed run's") << what;
            }
        }
    }
}

#ifndef _WIN32
TEST(MissionFiles, ReplacedMissionKeepsItsPermissionBitsAndANewOneGetsTheUsualMode) {
    // As cp over an existing file keeps them; set-id bits are never handed on. A link at the
    // name hands on nothing of what it points to.
    struct Case {
        const char* what;
        mode_t umask;
        // A plain int, because mode_t may be unsigned and could not hold the negative markers.
        int old;  // the old file's mode; -1: none, -2: a link to a private file
        mode_t expected;
    };
    // A new file gets 0666 less the umask: 0644 under 022 and 0600 under 077. The old modes are
    // chosen to differ from that, so 0664 under 022 or 0640 under 077 can only come from the
    // replaced file.
    const Case cases[] = {
        {"private", 022, 0600, 0600},
        {"group-shared", 022, 0664, 0664},
        {"group-readable", 077, 0640, 0640},
        {"odd bits", 022, 0605, 0605},
        {"set-id bits", 022, 06755, 0755},
        {"a new name", 022, -1, 0644},
        {"a new name under umask 077", 077, -1, 0600},
        {"a link to a private file", 022, -2, 0644},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path mission = dir.path() / "almap01.alm";
        const fs::path secret = dir.path() / "secret";
        if (c.old >= 0) {
            writeFile(mission, "old");
            ASSERT_EQ(::chmod(mission.c_str(), static_cast<mode_t>(c.old)), 0);
        } else if (c.old == -2) {
            writeFile(secret, "secret");
            ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
            fs::create_symlink("secret", mission);
        }
        // The umask belongs to the whole process, so it is set only around the split and put back
        // afterwards. The old files got their modes from chmod, which ignores it.
        const mode_t saved = ::umask(c.umask);
        {
            OutputDirectory output;
            ASSERT_FALSE(output.open(dir.path()));
            ASSERT_FALSE(output.lock([] {}));
            DirectorySink sink(output);
            MissionSplitter splitter(sink);
            EXPECT_TRUE(splitter.feed(bytesOf("M7Rnew"))) << c.what;
            EXPECT_TRUE(splitter.close()) << c.what;
        }
        ::umask(saved);
        struct stat status {};
        // lstat, not stat: a link left at the name would otherwise pass as the regular file it
        // points to.
        ASSERT_EQ(::lstat(mission.c_str(), &status), 0) << c.what;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << c.what;
        // The mask 07777 takes in the set-id and sticky bits, so an old 06755 handed on unchanged
        // would not pass for 0755.
        EXPECT_EQ(status.st_mode & 07777, c.expected) << c.what;
        EXPECT_EQ(readFile(mission), "M7Rnew") << c.what;
        // The link itself must have been replaced. Had the mission been written through it, the
        // secret's contents would have changed.
        if (c.old == -2) {
            ASSERT_EQ(::stat(secret.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0600u);
            EXPECT_EQ(readFile(secret), "secret");
        }
    }
}

TEST(MissionFiles, ReplacedMissionKeepsItsOwnerAndGroupForRoot) {
    // `sudo tavrelin` leaves the player's missions the player's.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, which may give a file any owner";
    }
    ScratchDir dir;
    const fs::path mission = dir.path() / "almap01.alm";
    writeFile(mission, "old");
    // Any id other than root's 0 will do: a file that root creates belongs to root, so these ids
    // can only have been carried over from the old mission.
    ASSERT_EQ(::chown(mission.c_str(), 65534, 65534), 0);
    // 0640 also differs from the 0644 of a new file under umask 022, so the mode is checked
    // together with the owner.
    ASSERT_EQ(::chmod(mission.c_str(), 0640), 0);
    {
        OutputDirectory output;
        ASSERT_FALSE(output.open(dir.path()));
        ASSERT_FALSE(output.lock([] {}));
        DirectorySink sink(output);
        MissionSplitter splitter(sink);
        EXPECT_TRUE(splitter.feed(bytesOf("M7Rnew")));
        EXPECT_TRUE(splitter.close());
    }
    struct stat status {};
    ASSERT_EQ(::stat(mission.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(mission), "M7Rnew");
}
#endif

}  // namespace

// The built program beside another run and under signals: the lock, the wait, interruptions, lockless file systems.
#include "tool_run.hpp"

#include <fstream>
#include <optional>

#ifndef _WIN32
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace tavrelin::test;

namespace {

#ifndef _WIN32
// A run started while something else holds the lock in MISSIONS, with two missions to write.
struct WaitingRun {
    static constexpr const char* kWaiting = "tavrelin: waiting for another run in MISSIONS\n";

    WaitingRun() {
        fs::create_directory(out);
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        options.errors = dir.path() / "errors.txt";
    }
    // Starts the run; true once it has said, once, that it waits.
    bool start() {
        run.emplace(kTool, dir.path(), dir.path() / "console.txt", options);
        return eventually([&] { return readFile(options.errors) == kWaiting; });
    }
    // What the run leaves that waited and then wrote every mission.
    void expectDone() const {
        EXPECT_EQ(readFile(dir.path() / "console.txt"), cp437Banner() + kScanStart + kDone);
        EXPECT_EQ(readFile(options.errors), kWaiting);
        EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
    }

    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    const fs::path lock = out / ".tavrelin.lock";
    Child::Options options;
    std::optional<Child> run;
};

// A new file at `lock`, made with `mode` and held with flock; -1 if either fails.
int newHeldLock(const fs::path& lock, mode_t mode) {
    const int file = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (file >= 0 && ::flock(file, LOCK_EX) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}
#endif

TEST(RunsAndSignals, TwoRunsAtOnceBothWriteEveryMission) {
    ScratchDir dir;
    const Scenario scenario = makeScenario(dir.path(), 3000000, 3000, 5);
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
        SCOPED_TRACE("round " + std::to_string(round));
        expectMissions(dir.path() / "MISSIONS", scenario);
    }
}

#ifndef _WIN32
TEST(RunsAndSignals, SecondRunWaitsWhileTheFirstIsStoppedAndSaysSo) {
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    // Long enough to be stopped in, short enough that both runs' copies fit a small disk.
    constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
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
#endif

TEST(RunsAndSignals, WaitingLineStartsALineOfItsOwnWhereStandardOutputIsToo) {
    // `tavrelin > out.txt 2>&1` beside another run: the waiting line does not go on after
    // "Extracting in progress... ", and "Done!" then has the next line.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    const fs::path console = dir.path() / "console.txt";
    Child::Options options;
    options.errorsWithOutput = true;
    const std::string waiting = text("\ntavrelin: waiting for another run in MISSIONS\n");
    const auto saidWaiting = [&] { return readFile(console).value_or("").ends_with(waiting); };
#ifdef _WIN32
    // The other run's lock file, as it holds it.
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    fs::create_directory(out);
    const HANDLE lock = CreateFileW((out / ".tavrelin.lock").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    Child second(kTool, dir.path(), console, options);
    bool said = false;
    for (int i = 0; i < 1000 && !(said = saidWaiting()); ++i) {
        Sleep(10);
    }
    EXPECT_TRUE(said);
    CloseHandle(lock);
    EXPECT_EQ(second.wait().exitCode, 0);
    EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
#else
    // A run stopped part way holds the lock.
    constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
    writeSparseInput(dir.path() / "scenario.res", kZeros);
    Child first(kTool, dir.path(), dir.path() / "first.txt");
    ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); }));
    ASSERT_TRUE(first.stop());
    Child second(kTool, dir.path(), console, options);
    EXPECT_TRUE(eventually(saidWaiting));
    first.kill(SIGCONT);
    EXPECT_EQ(first.wait().exitCode, 0);
    EXPECT_EQ(second.wait().exitCode, 0);
    // Standard output alone, as ever.
    EXPECT_EQ(readFile(dir.path() / "first.txt"), cp437Banner() + kScanStart + kDone);
#endif
    EXPECT_EQ(readFile(console), cp437Banner() + kScanStart + waiting + kDone);
}

#ifndef _WIN32
TEST(RunsAndSignals, LockFileThatNoOneMayWriteIsStillWaitedFor) {
    // A lock file made immutable or append-only refuses to be opened for writing, even to
    // root, but opens for reading, and a lock on it keeps runs apart as any other: the run
    // waits for the other run that holds it, writing nothing, and then goes on.
    for (const char* flag : {"+i", "+a"}) {
        WaitingRun waiting;
        writeFile(waiting.lock, "");
        if (!hostShell("chattr " + std::string(flag) + " '" + waiting.lock.string() + "' 2>/dev/null")) {
            GTEST_SKIP() << "this file system has no such flag, or it needs root";
        }
        const int held = ::open(waiting.lock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0) << flag;
        ASSERT_EQ(::flock(held, LOCK_EX), 0) << flag;
        EXPECT_TRUE(waiting.start()) << flag;
        EXPECT_EQ(entries(waiting.out), std::vector<std::string>{".tavrelin.lock"}) << flag;
        ::close(held);
        EXPECT_EQ(waiting.run->wait().exitCode, 0) << flag;
        EXPECT_TRUE(hostShell("chattr -" + std::string(flag + 1) + " '" + waiting.lock.string() + "'")) << flag;
        std::string console = cp437Banner();
        console += kScanStart;
        console += kDone;
        EXPECT_EQ(readFile(waiting.dir.path() / "console.txt"), console) << flag;
        EXPECT_EQ(readFile(waiting.options.errors), WaitingRun::kWaiting) << flag;
        // The lock file that the run could not remove stays beside the missions.
        EXPECT_EQ(readFile(waiting.out / "almap01.alm"), "M7RoneM7R") << flag;
        EXPECT_EQ(readFile(waiting.out / "almap02.alm"), "M7Rtwo") << flag;
    }
}
#endif

#ifndef _WIN32
TEST(RunsAndSignals, LockFileReplacedWhileTheRunWaitsIsWaitedForAgain) {
    // The other run holds the lock on X; while this run waits on X, X is removed from the
    // name and a new file there, Y, is locked; then X is let go. A lock on X now holds
    // nothing: the run waits for Y, writing nothing, and goes on once Y is let go.
    WaitingRun waiting;
    const int x = newHeldLock(waiting.lock, 0666);
    ASSERT_GE(x, 0);
    // Said once the run has had X open and waited on it for a second.
    EXPECT_TRUE(waiting.start());
    ASSERT_EQ(::unlink(waiting.lock.c_str()), 0);
    const int y = newHeldLock(waiting.lock, 0666);
    ASSERT_GE(y, 0);
    ::close(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(waiting.run->running());
    EXPECT_EQ(entries(waiting.out), std::vector<std::string>{".tavrelin.lock"});
    ::close(y);
    EXPECT_EQ(waiting.run->wait().exitCode, 0);
    waiting.expectDone();
}

TEST(RunsAndSignals, LockFileReplacedWhileTheRunHoldsItIsLeftThere) {
    // Whoever may write in MISSIONS puts a file of their own at the lock's name while a run
    // holds the lock, stopped part way: the run, ending, removes only the file it locked,
    // never what has since taken the name.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
    writeSparseInput(dir.path() / "scenario.res", kZeros);
    Child run(kTool, dir.path(), dir.path() / "console.txt");
    ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); }));
    ASSERT_TRUE(run.stop());
    writeFile(dir.path() / "another.lock", "another's");
    fs::rename(dir.path() / "another.lock", out / ".tavrelin.lock");
    run.kill(SIGCONT);
    EXPECT_EQ(run.wait().exitCode, 0);
    EXPECT_EQ(readFile(dir.path() / "console.txt"), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(out / ".tavrelin.lock"), "another's");
    fs::remove(out / ".tavrelin.lock");
    expectSparseMissions(out, kZeros);
}

TEST(RunsAndSignals, LockFileGivesNoHoldToWhoMayNotWriteMissions) {
    // A run of the player's is killed part way, leaving its lock file; a user who may not
    // write in MISSIONS then opens it, takes its lock and keeps it, to stall the player's
    // runs. The file is closed to each class of users that may not write MISSIONS, whatever
    // the umask; a file left open to them (by an earlier version, or Wine under the umask)
    // is made private by the player's next run, or replaced if it is another user's. Only a
    // class that may write MISSIONS can open it, and its runs are meant to take turns.
    if (!runsAsNobody()) {
        GTEST_SKIP() << "needs root, to run as two users";
    }
    constexpr uid_t kStranger = 65533;
    struct Case {
        const char* what;
        fs::perms missions;
        mode_t umask;
        // A lock file there before, of this mode, and whether it is root's.
        mode_t before;
        bool rootsFile;
        // The lock file's mode after the killed run.
        mode_t after;
    };
    const fs::perms rwxr_xr_x = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"MISSIONS 0755, umask 022", rwxr_xr_x, 022, 0, false, 0600},
        {"MISSIONS 0755, umask 0", rwxr_xr_x, 0, 0, false, 0600},
        {"MISSIONS 0775, umask 002", rwxr_xr_x | fs::perms::group_write, 002, 0, false, 0660},
        {"MISSIONS 0777, umask 077", fs::perms::all, 077, 0, false, 0666},
        {"the player's lock file of mode 0644 there before", rwxr_xr_x, 022, 0644, false, 0600},
        {"root's lock file of mode 0644 there before", rwxr_xr_x, 022, 0644, true, 0600},
        {"the player's lock file of mode 0666 in MISSIONS 0775", rwxr_xr_x | fs::perms::group_write, 022, 0666, false,
         0660},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::permissions(dir.path(), rwxr_xr_x);
        const fs::path out = dir.path() / "MISSIONS";
        const fs::path lock = out / ".tavrelin.lock";
        fs::create_directory(out);
        if (c.before != 0) {
            writeFile(lock, "");
            ASSERT_EQ(::chmod(lock.c_str(), c.before), 0);
            if (!c.rootsFile) {
                ownedByRunner({lock});
            }
        }
        ownedByRunner({dir.path(), out});
        fs::permissions(out, c.missions);
        writeSparseInput(dir.path() / "scenario.res", std::uintmax_t{128} << 20);
        const mode_t umask = ::umask(c.umask);
        {
            Child killed(toolAnyoneMayRun(), dir.path(), dir.path() / "killed.txt", unprivileged());
            ::umask(umask);
            ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); })) << c.what;
            killed.kill(SIGKILL);
            EXPECT_EQ(killed.wait().signal, SIGKILL) << c.what;
        }
        struct stat left {};
        ASSERT_EQ(::stat(lock.c_str(), &left), 0) << c.what;
        EXPECT_EQ(left.st_mode & 07777, c.after) << c.what;
        EXPECT_EQ(left.st_uid, static_cast<uid_t>(kNobody)) << c.what;

        // The stranger, in no group of MISSIONS, tries to hold the lock.
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t stranger = ::fork();
        ASSERT_GE(stranger, 0);
        if (stranger == 0) {
            ::close(report[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0) {
                ::_exit(2);
            }
            const int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            const char got = held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(report[1], &got, 1) != 1 || got == 'n') {
                ::_exit(1);
            }
            ::pause();
            ::_exit(0);
        }
        ::close(report[1]);
        char got = '?';
        EXPECT_EQ(::read(report[0], &got, 1), 1) << c.what;
        ::close(report[0]);
        const bool othersMayWrite = (c.missions & fs::perms::others_write) != fs::perms::none;
        EXPECT_EQ(got, othersMayWrite ? 'y' : 'n') << c.what;
        if (!othersMayWrite) {
            // The player's next run is not held.
            writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
            const fs::path errors = dir.path() / "errors.txt";
            Child next(toolAnyoneMayRun(), dir.path(), dir.path() / "next.txt", unprivileged(errors));
            if (!eventually([&] { return !next.running(); })) {
                ADD_FAILURE() << c.what << ": the next run waits";
                next.kill(SIGKILL);
            }
            EXPECT_EQ(next.wait().exitCode, 0) << c.what;
            EXPECT_EQ(readFile(errors), "") << c.what;
            EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"})) << c.what;
        }
        ::kill(stranger, SIGKILL);
        ::waitpid(stranger, nullptr, 0);
    }
}

TEST(RunsAndSignals, RunWaitsForARecordLockAsWinesServerHoldsIt) {
    // A Windows run under Wine locks the lock file's first byte with LockFileEx, which Wine's
    // server holds as a POSIX record lock on the file (F_SETLK, its own process's), and no
    // flock meets that: the run waits for it as for any run, writing nothing, and goes on
    // once it is let go. (A native and a Wine run, each stopped part way in turn, take turns
    // the same way: docs/design.md.)
    WaitingRun waiting;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::close(ready[0]);
        const int file = ::open(waiting.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock first {};
        first.l_type = F_WRLCK;
        first.l_whence = SEEK_SET;
        first.l_len = 1;
        const char got = file >= 0 && ::fcntl(file, F_SETLK, &first) == 0 ? 'y' : 'n';
        if (::write(ready[1], &got, 1) != 1 || got == 'n') {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char got = '?';
    EXPECT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(got, 'y');
    EXPECT_TRUE(waiting.start());
    EXPECT_TRUE(waiting.run->running());
    EXPECT_EQ(entries(waiting.out), std::vector<std::string>{".tavrelin.lock"});
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    EXPECT_EQ(waiting.run->wait().exitCode, 0);
    waiting.expectDone();
}

TEST(RunsAndSignals, LockFileRemovedWhileTheRunWaitsIsNotWaitedForAnyLonger) {
    // Another process holds the lock on X for good, as a user could who opened a lock file
    // Wine made under the umask; X is removed from the name while this run waits on it, as
    // that Wine run removes it as it ends. X holds nothing now: the run makes a lock file of
    // its own and writes every mission.
    WaitingRun waiting;
    const int x = newHeldLock(waiting.lock, 0600);
    ASSERT_GE(x, 0);
    EXPECT_TRUE(waiting.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::unlink(waiting.lock.c_str()), 0);
    if (!eventually([&] { return !waiting.run->running(); })) {
        ADD_FAILURE() << "the run still waits on the removed file";
        waiting.run->kill(SIGKILL);
    }
    EXPECT_EQ(waiting.run->wait().exitCode, 0);
    ::close(x);
    waiting.expectDone();
}

TEST(RunsAndSignals, SignalRightAfterATemporaryIsMadeLeavesNothing) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // SIGTERM arrives as the call that made the first mission's temporary returns, before
    // the run has seen its result: the handler knew the name beforehand and removes it. With
    // the lock, and without it (a name of the run's own).
    for (const char* fault : {"SIGNAL_AFTER_CREATE=15", "SIGNAL_AFTER_CREATE=15 TAVRELIN_FAULT_FLOCK_ERRNO=37"}) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        const fs::path out = dir.path() / "MISSIONS";
        const Outcome r = runWithFault(dir.path(), fault);
        EXPECT_EQ(r.console, cp437Banner() + kScanStart) << fault;
        EXPECT_NE(r.status, 0) << fault;
        EXPECT_EQ(entries(out), std::vector<std::string>{}) << fault;
    }
#endif
}

TEST(RunsAndSignals, SignalAfterALinkIsSwappedInRemovesOnlyTheRunsOwnFile) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // Another user renames a link onto the first mission's temporary as it is written, and
    // SIGTERM comes: the handler removes the name only while it is the run's file, so the
    // link is left as it was put there, and what it leads to too. With the lock, and with a
    // name of the run's own; in a MISSIONS its group may write, where another hand can.
    for (const bool lock : {true, false}) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        writeFile(dir.path() / "keep.alm", "keep");
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        fs::permissions(out, fs::perms::group_write, fs::perm_options::add);
        if (!lock) {
            fs::create_directory(out / ".tavrelin.lock");
        }
        const Outcome r = runWithFault(dir.path(),
                                       "SWAP_AT=write TAVRELIN_FAULT_SIGNAL_AFTER_SWAP=15 "
                                       "TAVRELIN_FAULT_SWAP_TO=" +
                                           (dir.path() / "keep.alm").string());
        EXPECT_NE(r.status, 0) << lock;
        EXPECT_EQ(readFile(dir.path() / "keep.alm"), "keep") << lock;
        std::vector<std::string> links;
        for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
            if (entry.is_symlink()) {
                links.push_back(entry.path().filename().string());
            }
        }
        ASSERT_EQ(links.size(), 1u) << lock;
        EXPECT_TRUE(links[0].starts_with(".almap01.alm.") && links[0].ends_with(".part")) << links[0];
    }
#endif
}

TEST(RunsAndSignals, TemporarySweptBeforeItsWriterLocksItIsLeftToTheSweep) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // Another run's sweep locks a run's own temporary in the moment between its create and
    // its flock, and removes it: whether the sweep still holds it when the writer's flock
    // comes or has let go already, the writer leaves that file to it and writes the mission
    // under a new name, so that nothing is written into a removed file.
    for (const char* sweep : {"held", "gone"}) {
        ScratchDir dir;
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        fs::create_directory(out / ".tavrelin.lock");  // no lock: names of the run's own
        const Outcome r = runWithFault(dir.path(), std::string("SWEPT_AT_CREATE=") + sweep);
        EXPECT_EQ(r.console, cp437Banner().append(kScanStart).append(kDone)) << sweep;
        EXPECT_EQ(r.status, 0) << sweep;
        EXPECT_EQ(entries(out), (std::vector<std::string>{".tavrelin.lock", "almap01.alm", "almap02.alm"})) << sweep;
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << sweep;
        EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo") << sweep;
    }
#endif
}

TEST(RunsAndSignals, TemporaryStaysLockedThroughItsRename) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // Another run's sweep tries each temporary under a name of the run's own just before it
    // is renamed, after its close: a second descriptor still holds its lock, so the sweep
    // leaves it, and every mission is put in place.
    ScratchDir dir;
    const Scenario scenario = makeScenario(dir.path(), 4096, 5, 3);
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    fs::create_directory(out / ".tavrelin.lock");  // no lock: names of the run's own
    const Outcome r = runWithFault(dir.path(), "SWEEP_AT_RENAMEAT=1");
    EXPECT_EQ(r.console, cp437Banner().append(kScanStart).append(kDone));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    fs::remove(out / ".tavrelin.lock");
    expectMissions(out, scenario);
#endif
}

TEST(RunsAndSignals, LockFileThatNeverStaysTheFileLockedIsGivenUpAfterPauses) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // A file system whose name never shows the file that was locked (as if its inode numbers
    // were not stable): the run tries again, pausing each time, and after a bound goes on
    // without the lock, as where no lock can be had, and says so. It never spins.
    ScratchDir dir;
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const fs::path out = dir.path() / "MISSIONS";
    const fs::path looks = dir.path() / "looks.txt";
    const fs::path console = dir.path() / "console.txt";
    Child::Options options;
    options.errors = dir.path() / "errors.txt";
    ::setenv("LD_PRELOAD", FAULTS_LIBRARY, 1);
    ::setenv("TAVRELIN_FAULT_LOCK_NEVER_MATCHES", looks.c_str(), 1);
    Child run(kTool, dir.path(), console, options);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("TAVRELIN_FAULT_LOCK_NEVER_MATCHES");
    ASSERT_TRUE(eventually([&] { return !run.running(); })) << "still trying after ten seconds";
    EXPECT_EQ(run.wait().exitCode, 0);
    EXPECT_EQ(readFile(console), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(options.errors),
              "tavrelin: MISSIONS/.tavrelin.lock: never stays the file that was locked\n"
              "tavrelin: runs in MISSIONS at the same time are not kept apart\n");
    EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R");
    EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo");
    // Each look at the name, in microseconds: a bounded number, and a pause between them.
    std::vector<long long> moments;
    std::istringstream lines(readFile(looks).value_or(""));
    for (long long moment = 0; lines >> moment;) {
        moments.push_back(moment);
    }
    ASSERT_GE(moments.size(), 10U);
    EXPECT_LE(moments.size(), 120U);
    EXPECT_GE((moments.back() - moments.front()) / static_cast<long long>(moments.size() - 1), 5000);
#endif
}
#endif

#ifndef _WIN32
TEST(RunsAndSignals, RunsOfTwoUsersTakeTurnsWhateverTheUmask) {
    // The first run is made under umask 077 and stopped part way with the lock; a second
    // run, another user's who may write in MISSIONS too, waits for it rather than writing
    // beside it. The missions there are the first user's, as anyone may write them, so that
    // the second may replace them after.
    if (!runsAsNobody()) {
        GTEST_SKIP() << "needs root, to run as two users";
    }
    constexpr int kAnother = 65533;
    constexpr unsigned kShared = 4242;
    struct Case {
        const char* what;
        // MISSIONS' owner, group and mode.
        uid_t owner;
        gid_t group;
        fs::perms mode;
        // The first run's user (-1: root), and the groups both users are in.
        int first;
        std::vector<unsigned> groups;
    };
    const Case cases[] = {
        {"a MISSIONS anyone may write, another user's run first", 0, 0, fs::perms::all, kAnother, {}},
        {"a MISSIONS of a group both are in, another user's run first",
         0,
         kShared,
         fs::perms::owner_all | fs::perms::group_all,
         kAnother,
         {kShared}},
        {"the player's own MISSIONS, root's run first",
         kNobody,
         kNobody,
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
             fs::perms::others_exec,
         -1,
         {}},
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
    const std::string waiting = "tavrelin: waiting for another run in MISSIONS\n";
    constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        writeSparseInput(dir.path() / "scenario.res", kZeros);
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const uid_t firstUser = c.first == -1 ? 0 : static_cast<uid_t>(c.first);
        for (const char* name : {"almap01.alm", "almap02.alm", "almap03.alm"}) {
            writeFile(out / name, "an earlier run's");
            ASSERT_EQ(::chown((out / name).c_str(), firstUser, c.group), 0);
            fs::permissions(out / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        }
        ASSERT_EQ(::chown(out.c_str(), c.owner, c.group), 0);
        fs::permissions(out, c.mode);

        Child::Options firstOptions;
        firstOptions.asUser = c.first;
        firstOptions.groups = c.groups;
        const mode_t umask = ::umask(077);
        Child first(toolAnyoneMayRun(), dir.path(), dir.path() / "first.txt", firstOptions);
        ::umask(umask);
        ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); })) << c.what;
        ASSERT_TRUE(first.stop()) << c.what;
        const std::vector<std::string> before = entries(out);

        Child::Options secondOptions = unprivileged(dir.path() / "second-errors.txt");
        secondOptions.groups = c.groups;
        Child second(toolAnyoneMayRun(), dir.path(), dir.path() / "second.txt", secondOptions);
        EXPECT_TRUE(eventually([&] { return readFile(secondOptions.errors) == waiting; })) << c.what;
        EXPECT_TRUE(second.running()) << c.what;
        EXPECT_EQ(entries(out), before) << c.what;

        first.kill(SIGCONT);
        EXPECT_EQ(first.wait().exitCode, 0) << c.what;
        EXPECT_EQ(second.wait().exitCode, 0) << c.what;
        EXPECT_EQ(readFile(dir.path() / "first.txt"), done) << c.what;
        EXPECT_EQ(readFile(dir.path() / "second.txt"), done) << c.what;
        EXPECT_EQ(readFile(secondOptions.errors), waiting) << c.what;
        SCOPED_TRACE(c.what);
        expectSparseMissions(out, kZeros);
    }
}

// The names in `dir` that are a run's own temporary for `mission`: ".almap02.alm.PID.N.part".
std::vector<std::string> ownTemporaries(const fs::path& dir, const std::string& mission) {
    std::vector<std::string> found;
    for (const std::string& name : entries(dir)) {
        if (name.starts_with("." + mission + ".") && name.ends_with(".part") && name != "." + mission + ".part") {
            found.push_back(name);
        }
    }
    return found;
}

// Whether some process holds a flock on the file at `path`, as the kernel lists it in
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 4242 fd:01:123456 0 EOF").
bool flocked(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    std::string inode = std::to_string(status.st_ino);
    inode.insert(inode.begin(), ':');
    inode.push_back(' ');
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find(" FLOCK ") != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(RunsAndSignals, KilledRunsOwnTemporariesGoAndLiveOnesStay) {
    // Runs without the lock (a directory stands at its name) write under names of their
    // own. One is stopped part way, another is killed part way, and then a third run comes:
    // it removes the killed run's file and leaves the stopped one's, which that run still
    // holds; that run then ends as ever. The third run is one without the lock too, or one
    // that holds it, once the directory has gone. Each run reads the input that was at the
    // name when it started.
    const auto replaceInput = [](const fs::path& dir, const auto& write) {
        write(dir / "next.res");
        fs::rename(dir / "next.res", dir / "scenario.res");
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const bool locked : {false, true}) {
        const char* what = locked ? "with the lock" : "without the lock";
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        fs::create_directory(out / ".tavrelin.lock");
        constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
        writeSparseInput(dir.path() / "scenario.res", kZeros);
        // Stopped while it writes its second mission, holding its temporary locked. On a
        // loaded machine the stop may land before it has locked the file it has just made
        // (which a sweep may then rightly take for a killed run's) or after it has written the
        // whole mission; it is then let finish, its missions are removed, and it is started
        // again.
        std::optional<Child> stopped;
        std::vector<std::string> live;
        const auto held = [&] { return live.size() == 1 && flocked(out / live.front()); };
        for (int tries = 0; tries < 10 && !held(); ++tries) {
            stopped.emplace(kTool, dir.path(), dir.path() / "stopped.txt");
            ASSERT_TRUE(eventually([&] { return ownTemporaries(out, "almap02.alm").size() == 1; })) << what;
            ASSERT_TRUE(stopped->stop()) << what;
            live = ownTemporaries(out, "almap02.alm");
            if (!held()) {
                stopped->kill(SIGCONT);
                EXPECT_EQ(stopped->wait().exitCode, 0) << what;
                for (const char* name : {"almap01.alm", "almap02.alm", "almap03.alm"}) {
                    fs::remove(out / name);
                }
            }
        }
        ASSERT_TRUE(held()) << what;

        replaceInput(dir.path(), [](const fs::path& input) { writeSparseInput(input, std::uintmax_t{3} << 30); });
        {
            Child killed(kTool, dir.path(), dir.path() / "killed.txt");
            ASSERT_TRUE(eventually([&] { return ownTemporaries(out, "almap02.alm").size() == 2; })) << what;
            killed.kill(SIGKILL);
            EXPECT_EQ(killed.wait().signal, SIGKILL) << what;
        }
        EXPECT_EQ(ownTemporaries(out, "almap02.alm").size(), 2U) << what;

        replaceInput(dir.path(), [](const fs::path& input) { writeFile(input, "M7RoneM7R"); });
        if (locked) {
            fs::remove(out / ".tavrelin.lock");
        }
        const Outcome r = runTool(dir.path());
        EXPECT_EQ(r.console, done) << what;
        EXPECT_EQ(r.errors, "") << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(ownTemporaries(out, "almap02.alm"), live) << what;

        stopped->kill(SIGCONT);
        EXPECT_EQ(stopped->wait().exitCode, 0) << what;
        if (!locked) {
            fs::remove(out / ".tavrelin.lock");
        }
        SCOPED_TRACE(what);
        expectSparseMissions(out, kZeros);
    }
}
#endif

#ifndef _WIN32
TEST(RunsAndSignals, MissionsLandInTheDirectoryTheRunLockedWhenMissionsIsReplaced) {
    // MISSIONS is renamed, and a new one made at its name, while the run is stopped part way:
    // the rest of its missions go where the first ones went, beside them, and none into the
    // new directory, whose lock the run does not hold.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    const fs::path old = dir.path() / "MISSIONS.old";
    // Long enough to be stopped in, as in the case above.
    constexpr std::uintmax_t kZeros = std::uintmax_t{128} << 20;
    writeSparseInput(dir.path() / "scenario.res", kZeros);
    Child run(kTool, dir.path(), dir.path() / "console.txt");
    ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); }));
    ASSERT_TRUE(run.stop());
    fs::rename(out, old);
    fs::create_directory(out);
    run.kill(SIGCONT);
    EXPECT_EQ(run.wait().exitCode, 0);
    expectSparseMissions(old, kZeros);
    EXPECT_TRUE(entries(out).empty());
}
#endif

#ifndef _WIN32
TEST(RunsAndSignals, InterruptedRunLeavesNothingAndEndsByItsSignal) {
    // Every signal whose default action ends the process: from a terminal, from kill, from
    // timers and limits (SIGALRM, SIGXCPU from `ulimit -t`), a program's own abort, and the
    // real-time ones. The faults a sanitizer catches for itself (SIGSEGV, SIGBUS, SIGFPE,
    // SIGILL) are left out: a sanitized build reports them rather than dying by them.
    std::vector<int> signals = {SIGINT,  SIGQUIT,   SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2, SIGALRM,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT, SIGTRAP, SIGSYS};
#ifndef TAVRELIN_TESTS_UNDER_QEMU
    // Under qemu-user a real-time signal sent by one emulated program does not reach another
    // as sent (the run went on to its end), so these are tried on real machines only.
    signals.insert(signals.end(), {SIGRTMIN, SIGRTMAX});
#endif
    for (const int signal : signals) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        writeSparseInput(dir.path() / "scenario.res", std::uintmax_t{3} << 30);
        {
            Child child(kTool, dir.path(), dir.path() / "console.txt");
            ASSERT_TRUE(eventually([&] { return fs::exists(out / ".almap02.alm.part"); })) << signal;
            child.kill(signal);
            const Child::Status status = child.wait();
            // Not on: a run the signal did not end has written gigabytes of missions.
            ASSERT_EQ(status.signal, signal);
        }
        EXPECT_EQ(entries(out), std::vector<std::string>{"almap01.alm"}) << signal;
        // The lock went with the process: the next run goes at once.
        writeFile(dir.path() / "scenario.res", "M7Rnext");
        EXPECT_EQ(runTool(dir.path()).status, 0) << signal;
        EXPECT_EQ(missionFiles(out), std::vector<std::string>{"M7Rnext"}) << signal;
    }
}
#endif

#ifndef _WIN32
TEST(RunsAndSignals, SignalsTheCallerIgnoredStayIgnored) {
    // nohup ignores SIGHUP; a script's `tavrelin &` has SIGINT and SIGQUIT ignored; any
    // other, such as SIGALRM or SIGUSR1, may be ignored by whoever starts the tool.
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1}) {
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
#endif

#ifndef _WIN32
TEST(RunsAndSignals, ClosedStandardStreamsGetDevNull) {
    // Started with some of descriptors 0 to 2 closed, the tool has /dev/null on them while it
    // writes a mission, so that no mission took one of their numbers.
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        writeSparseInput(dir.path() / "scenario.res", std::uintmax_t{3} << 30);
        const pid_t child = fork();
        if (child == 0) {
            // The streams left open are kept out of the test's own output.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0 || dup2(quiet, STDERR_FILENO) < 0 ||
                chdir(dir.path().c_str()) != 0) {
                _exit(127);
            }
            close(quiet);
            for (const int fd : closed) {
                close(fd);
            }
            execl(kTool.c_str(), kTool.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        const bool writing = eventually([&] { return fs::exists(out / ".almap02.alm.part"); });
        for (const int fd : closed) {
            std::error_code ec;
            const fs::path target =
                fs::read_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd), ec);
            EXPECT_EQ(target, "/dev/null") << "descriptor " << fd << " of " << closed.size() << " closed";
        }
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(writing) << closed.size();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << closed.size();
        EXPECT_EQ(entries(out), std::vector<std::string>{"almap01.alm"}) << closed.size();
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << closed.size();
    }
}
#endif

#ifndef _WIN32
TEST(RunsAndSignals, KilledRunsLeftoverGoesAtTheNextRun) {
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
#endif

#ifndef _WIN32
TEST(RunsAndSignals, FileSystemWithoutLocksStillTakesTheMissions) {
#ifndef FAULTS_LIBRARY
    GTEST_SKIP() << "built without the fault library";
#else
    // flock as NFS (EBADF) and shares without locks refuse it: the run goes on without the
    // lock, says nothing, and leaves every .part alone, as it may be another run's: with no
    // locks at all, a live run's own name cannot be told from a killed one's either. Any
    // other failure of the lock stops the run before a mission.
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
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        writeFile(out / ".almap07.alm.part", "another run's");
        writeFile(out / ".almap08.alm.4242.1.part", "another run's");
        const Outcome r = runWithFault(dir.path(), "FLOCK_ERRNO=" + std::to_string(c.error));
        if (c.done) {
            EXPECT_EQ(r.console, done) << c.error;
            EXPECT_EQ(r.errors, "") << c.error;
            EXPECT_EQ(r.status, 0) << c.error;
            EXPECT_EQ(entries(out), (std::vector<std::string>{".almap07.alm.part", ".almap08.alm.4242.1.part",
                                                              "almap01.alm", "almap02.alm"}))
                << c.error;
            EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << c.error;
            EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo") << c.error;
        } else {
            EXPECT_EQ(r.console, failed) << c.error;
            expectReason(r.errors, "MISSIONS/.tavrelin.lock", "Input/output error");
            EXPECT_EQ(r.status, 1) << c.error;
            EXPECT_EQ(entries(out), (std::vector<std::string>{".almap07.alm.part", ".almap08.alm.4242.1.part"}))
                << c.error;
        }
    }
#endif
}
#endif

TEST(RunsAndSignals, HardLinkFromTheLockNameToTheInputHoldsNoRun) {
    // Whoever may write in MISSIONS links the lock's name to scenario.res, which the run
    // holds open itself. On Windows the link refuses sharing for that very handle: the run
    // takes it for no lock and says so, at once, rather than wait for itself for ever. On
    // POSIX its name is taken away, which leaves scenario.res as it is, and a lock file of
    // the run's own takes its place. scenario.res is never written.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    fs::create_hard_link(dir.path() / "scenario.res", out / ".tavrelin.lock");
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = runTool(dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(r.status, 0);
#ifdef _WIN32
    EXPECT_EQ(r.errors, text("tavrelin: MISSIONS\\.tavrelin.lock is a hard link to another file, so it cannot keep "
                             "runs apart: delete it (the file keeps its other names)\n"
                             "tavrelin: runs in MISSIONS at the same time are not kept apart\n"));
    EXPECT_EQ(entries(out), (std::vector<std::string>{".tavrelin.lock", "almap01.alm", "almap02.alm"}));
#else
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(entries(out), (std::vector<std::string>{"almap01.alm", "almap02.alm"}));
#endif
    EXPECT_EQ(readFile(dir.path() / "scenario.res"), "M7RoneM7Rtwo");
    EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo");
}

TEST(RunsAndSignals, KilledRunsLeftoverThatCannotBeSweptStopsNoRun) {
    // A killed run's unfinished file at the first mission's temporary name, where the sweep
    // does not reach it, and a directory there, which no sweep removes: each is left as it
    // is, and the run writes that mission under a name of its own.
    enum class Where { Locked, WithoutLocks, Unlistable };
    struct Case {
        const char* what;
        Where where;
        bool directory;
    };
    const Case cases[] = {
        {"a directory, with the lock", Where::Locked, true},
#ifndef _WIN32
        {"a file, without locks", Where::WithoutLocks, false},
        {"a directory, without locks", Where::WithoutLocks, true},
        {"a file, in a MISSIONS that cannot be listed", Where::Unlistable, false},
#endif
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const fs::path part = out / ".almap01.alm.part";
        if (c.directory) {
            fs::create_directory(part);
        } else {
            writeFile(part, "a killed run's");
        }
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        Outcome r;
#ifndef _WIN32
        if (c.where == Where::WithoutLocks) {
#ifndef FAULTS_LIBRARY
            continue;
#else
            r = runWithFault(dir.path(), "FLOCK_ERRNO=" + std::to_string(ENOLCK));
#endif
        } else if (c.where == Where::Unlistable) {
            ownedByRunner({dir.path(), out, part});
            fs::permissions(out, fs::perms::owner_write | fs::perms::owner_exec);
            const fs::path console = dir.path() / "console.txt";
            const fs::path errors = dir.path() / "errors.txt";
            Child child(toolAnyoneMayRun(), dir.path(), console, unprivileged(errors));
            r.status = child.wait().exitCode;
            r.console = readFile(console).value_or("");
            r.errors = readFile(errors).value_or("");
            fs::permissions(out, fs::perms::owner_all);
        } else
#endif
        {
            r = runTool(dir.path());
        }
        EXPECT_EQ(r.console, done) << c.what;
        EXPECT_EQ(r.errors, "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(entries(out), (std::vector<std::string>{".almap01.alm.part", "almap01.alm", "almap02.alm"}))
            << c.what;
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << c.what;
        EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo") << c.what;
        if (!c.directory) {
            EXPECT_EQ(readFile(part), "a killed run's") << c.what;
        }
    }
}

#ifndef _WIN32
#ifdef F_OFD_SETLK
TEST(RunsAndSignals, RunWaitingForWineKeepsNoFlock) {
    // A run under Wine holds the lock file's first byte, as Wine's server does (here the
    // test holds it). The run waiting for it holds no flock meanwhile: another run here
    // takes the flock, and so waits on the Wine run, not on this one.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const fs::path lock = out / ".tavrelin.lock";
    const int wine = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(wine, 0);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    ASSERT_EQ(::fcntl(wine, F_OFD_SETLK, &range), 0);
    Child::Options options;
    options.errors = dir.path() / "errors.txt";
    Child run(kTool, dir.path(), dir.path() / "console.txt", options);
    const std::string waiting = "tavrelin: waiting for another run in MISSIONS\n";
    EXPECT_TRUE(eventually([&] { return readFile(options.errors) == waiting; }));
    const int other = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_TRUE(eventually([&] { return ::flock(other, LOCK_EX | LOCK_NB) == 0; })) << "the waiting run kept the flock";
    ::close(other);
    EXPECT_TRUE(run.running());
    ::close(wine);
    EXPECT_EQ(run.wait().exitCode, 0);
    EXPECT_EQ(readFile(dir.path() / "console.txt"), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(options.errors), waiting);
    EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
}
#endif

TEST(RunsAndSignals, WhateverStandsAtTheLockNameTheRunGoesOn) {
    // The lock file of a killed run, another user's, a directory or a link at its name. A
    // regular file is locked, and removed once the run is over; anything else is left as it
    // is, and the run goes on without the lock, so without a sweep: a killed run's .part
    // tells which. A link is never followed. A file system that locks only files opened for
    // writing (NFS) gets the lock too.
    enum class Stands {
        Nothing,
        KilledRunsFile,
        AnotherUsersFile,
        AnotherUsersPrivateFile,
        Directory,
        Fifo,
        HardLinkToAFile,
        LinkToAFile,
        LinkToNowhere
    };
    struct Case {
        const char* what;
        Stands stands;
        bool nfs;
        bool locked;
        const char* errors = "";
    };
    const Case cases[] = {
        {"nothing", Stands::Nothing, false, true},
        {"nothing, on NFS", Stands::Nothing, true, true},
        {"a killed run's lock file", Stands::KilledRunsFile, false, true},
        {"another user's lock file", Stands::AnotherUsersFile, false, true},
        {"another user's lock file, on NFS", Stands::AnotherUsersFile, true, false},
        // One that an earlier version of the tool made under umask 077: this run cannot
        // take turns with that user's, and says so.
        {"another user's lock file that no one else may open", Stands::AnotherUsersPrivateFile, false, false,
         "tavrelin: MISSIONS/.tavrelin.lock: Permission denied\n"
         "tavrelin: runs in MISSIONS at the same time are not kept apart\n"},
        {"a directory", Stands::Directory, false, false},
        {"a FIFO", Stands::Fifo, false, false},
        // Another name of a file: only that name goes, and a lock file of the run's own
        // takes its place.
        {"a hard link to a file", Stands::HardLinkToAFile, false, true},
        {"a link to a file", Stands::LinkToAFile, false, false},
        {"a link to nowhere", Stands::LinkToNowhere, false, false},
    };
    const std::string done = cp437Banner() + kScanStart + kDone;
    for (const Case& c : cases) {
        if (c.nfs && faultsAnyoneMayLoad().empty()) {
            continue;
        }
        if ((c.stands == Stands::AnotherUsersFile || c.stands == Stands::AnotherUsersPrivateFile) && !runsAsNobody()) {
            continue;  // needs root to make a file another user's
        }
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const fs::path lock = out / ".tavrelin.lock";
        const fs::path outside = dir.path() / "outside.txt";
        writeFile(outside, "the player's");
        switch (c.stands) {
        case Stands::Nothing:
            break;
        case Stands::KilledRunsFile:
            writeFile(lock, "");
            break;
        case Stands::AnotherUsersFile:
            writeFile(lock, "");
            fs::permissions(
                lock, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
            break;
        case Stands::AnotherUsersPrivateFile:
            writeFile(lock, "");
            fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
            break;
        case Stands::Directory:
            fs::create_directory(lock);
            break;
        case Stands::Fifo:
            ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
            break;
        case Stands::HardLinkToAFile:
            fs::create_hard_link(outside, lock);
            break;
        case Stands::LinkToAFile:
            fs::create_symlink("../outside.txt", lock);
            break;
        case Stands::LinkToNowhere:
            fs::create_symlink("../nowhere", lock);
            break;
        }
        writeFile(out / ".almap07.alm.part", "a killed run's");
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        // The runner owns the game directory; root keeps the lock file.
        ownedByRunner({dir.path(), out, out / ".almap07.alm.part"});
        if (c.stands == Stands::KilledRunsFile) {
            ownedByRunner({lock});
        }
        const fs::path console = dir.path() / "console.txt";
        const fs::path errors = dir.path() / "errors.txt";
        {
            // The fault library, where the user the tool runs as may read it, goes into the
            // environment the tool inherits, and out again once it has started.
            if (c.nfs) {
                ::setenv("LD_PRELOAD", faultsAnyoneMayLoad().c_str(), 1);
                ::setenv("TAVRELIN_FAULT_FLOCK_NEEDS_WRITE", "1", 1);
            }
            Child child(toolAnyoneMayRun(), dir.path(), console, unprivileged(errors));
            ::unsetenv("LD_PRELOAD");
            ::unsetenv("TAVRELIN_FAULT_FLOCK_NEEDS_WRITE");
            EXPECT_EQ(child.wait().exitCode, 0) << c.what;
        }
        EXPECT_EQ(readFile(console), done) << c.what;
        EXPECT_EQ(readFile(errors), c.errors) << c.what;
        std::vector<std::string> expected = {"almap01.alm", "almap02.alm"};
        if (!c.locked) {
            expected.insert(expected.begin(), ".almap07.alm.part");
        }
        const bool staysAtTheName = c.stands == Stands::Directory || c.stands == Stands::Fifo ||
                                    c.stands == Stands::LinkToAFile || c.stands == Stands::LinkToNowhere ||
                                    c.stands == Stands::AnotherUsersPrivateFile ||
                                    (c.stands == Stands::AnotherUsersFile && !c.locked);
        if (staysAtTheName) {
            expected.insert(expected.begin() + (c.locked ? 0 : 1), ".tavrelin.lock");
        }
        EXPECT_EQ(entries(out), expected) << c.what;
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << c.what;
        EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo") << c.what;
        EXPECT_EQ(readFile(outside), "the player's") << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere")) << c.what;
    }
}
#endif

#ifdef _WIN32
// The tool with standard output on a pipe, and standard error on a copy of that pipe's
// handle, as `2>&1 |` makes it, or on a pipe of its own; both read as the bytes come.
class PipedRun {
public:
    PipedRun(const fs::path& dir, bool onePipe) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outputEnd = nullptr;
        HANDLE errorsEnd = nullptr;
        EXPECT_NE(CreatePipe(&output_, &outputEnd, &inherit, 0), 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        if (onePipe) {
            EXPECT_NE(DuplicateHandle(GetCurrentProcess(), outputEnd, GetCurrentProcess(), &errorsEnd, 0, TRUE,
                                      DUPLICATE_SAME_ACCESS),
                      0);
        } else {
            EXPECT_NE(CreatePipe(&errors_, &errorsEnd, &inherit, 0), 0);
            SetHandleInformation(errors_, HANDLE_FLAG_INHERIT, 0);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = INVALID_HANDLE_VALUE;
        startup.hStdOutput = outputEnd;
        startup.hStdError = errorsEnd;
        std::wstring command = L"\"" + kTool.wstring() + L"\"";
        PROCESS_INFORMATION process{};
        EXPECT_NE(CreateProcessW(kTool.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                                 &startup, &process),
                  0);
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        // Only the tool holds the pipes' write ends now: they end when it does.
        CloseHandle(outputEnd);
        CloseHandle(errorsEnd);
    }
    ~PipedRun() {
        for (const HANDLE handle : {process_, output_, errors_}) {
            if (handle != nullptr) {
                CloseHandle(handle);
            }
        }
    }
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;

    // Reads what has come so far.
    void read() {
        drain(output_, output);
        drain(errors_, errors);
    }
    // Waits for the tool's end, reads the rest and returns its exit code.
    DWORD finish() {
        DWORD code = 0;
        WaitForSingleObject(process_, INFINITE);
        GetExitCodeProcess(process_, &code);
        read();
        return code;
    }

    std::string output;
    std::string errors;

private:
    static void drain(HANDLE pipe, std::string& into) {
        DWORD available = 0;
        while (pipe != nullptr && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 &&
               available != 0) {
            char buffer[4096];
            DWORD got = 0;
            if (ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) == 0 || got == 0) {
                return;
            }
            into.append(buffer, got);
        }
    }

    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE errors_ = nullptr;
};

TEST(RunsAndSignals, WaitingLineStartsALineOfItsOwnOnThePipeStandardOutputIsOn) {
    // `tavrelin 2>&1 | more` beside another run, with the other run's lock file held as that
    // run holds it; and standard error on a pipe of its own, which gets the line alone.
    const std::string waiting = text("tavrelin: waiting for another run in MISSIONS\n");
    for (const bool onePipe : {true, false}) {
        SCOPED_TRACE(onePipe ? "one pipe" : "two pipes");
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        fs::create_directory(out);
        const HANDLE lock =
            CreateFileW((out / ".tavrelin.lock").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        PipedRun run(dir.path(), onePipe);
        const auto said = [&] {
            run.read();
            return (onePipe ? run.output : run.errors).ends_with(waiting);
        };
        bool saidWaiting = false;
        for (int i = 0; i < 1000 && !(saidWaiting = said()); ++i) {
            Sleep(10);
        }
        EXPECT_TRUE(saidWaiting);
        CloseHandle(lock);
        EXPECT_EQ(run.finish(), 0U);
        if (onePipe) {
            EXPECT_EQ(run.output, cp437Banner() + kScanStart + text("\n") + waiting + kDone);
        } else {
            EXPECT_EQ(run.output, cp437Banner() + kScanStart + kDone);
            EXPECT_EQ(run.errors, waiting);
        }
        EXPECT_EQ(missionFiles(out), (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
    }
}

TEST(RunsAndSignals, DirectoryAtTheLockNameStopsTheRunAtOnce) {
    // Only another run's lock file refuses sharing; a directory at the name refuses for
    // good, and the run says so with the name, without a word of waiting. (A read-only file
    // there refuses too on Windows, but not under Wine, which lets root write it.)
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    fs::create_directory(out / ".tavrelin.lock");
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = runTool(dir.path());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(r.console, cp437Banner() + kScanStart + kDestinationFailed);
    EXPECT_EQ(r.status, 1);
    expectReason(r.errors, "MISSIONS/.tavrelin.lock", "");
    EXPECT_EQ(entries(out), std::vector<std::string>{".tavrelin.lock"});
}

TEST(RunsAndSignals, RunUnderWineWaitsForANativeRunsLock) {
    // A native run holds the lock file's first byte by an OFD lock (and a flock, which Wine
    // never meets); a host process holds that byte here, as such a run would. The run under
    // Wine waits for it, says so, writes nothing meanwhile, and goes on once it is let go.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const fs::path held = dir.path() / "held";
    const fs::path release = dir.path() / "release";
    const fs::path script = dir.path() / "hold.py";
    writeFile(script,
              "import fcntl, os, struct, sys, time\n"
              "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)\n"
              // struct flock as an x86-64 host lays it out.
              "fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi4x', fcntl.F_WRLCK, 0, 0, 1, 0))\n"
              "open(sys.argv[2], 'w').close()\n"
              "while not os.path.exists(sys.argv[3]):\n"
              "    time.sleep(0.01)\n");
    ASSERT_TRUE(hostShell("python3 '" + hostPath(script) + "' '" + hostPath(out / ".tavrelin.lock") + "' '" +
                          hostPath(held) + "' '" + hostPath(release) + "' </dev/null >/dev/null 2>&1 &"));
    bool holding = false;
    for (int i = 0; i < 1000 && !(holding = fs::exists(held)); ++i) {
        Sleep(10);
    }
    ASSERT_TRUE(holding) << "python3 on the host could not hold the lock";
    Child::Options options;
    options.errors = dir.path() / "errors.txt";
    Child run(kTool, dir.path(), dir.path() / "console.txt", options);
    const std::string waiting = text("tavrelin: waiting for another run in MISSIONS\n");
    bool saidWaiting = false;
    for (int i = 0; i < 1000 && !(saidWaiting = readFile(options.errors) == waiting); ++i) {
        Sleep(10);
    }
    EXPECT_TRUE(saidWaiting);
    EXPECT_TRUE(run.running());
    EXPECT_EQ(entries(out), std::vector<std::string>{".tavrelin.lock"});
    writeFile(release, "");
    EXPECT_EQ(run.wait().exitCode, 0);
    EXPECT_EQ(readFile(dir.path() / "console.txt"), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(options.errors), waiting);
    // The file was there before the run, so it stays, as a power failure's would.
    EXPECT_EQ(entries(out), (std::vector<std::string>{".tavrelin.lock", "almap01.alm", "almap02.alm"}));
}

TEST(RunsAndSignals, LockDeletesOnlyTheFileItMade) {
    // Whoever may write in MISSIONS puts a link at the lock's name (made from the host side,
    // as a Windows link would be by the API's rules): the run neither deletes what it
    // points to nor waits for itself on it, and goes on without the lock, leaving the link
    // and a killed run's file where they are, as on POSIX. A plain file that a run cut off
    // by a power failure left there is no other run's: it is the lock, and it stays.
    struct Case {
        const char* what;
        // The link's text, or none for the plain file.
        const char* link;
        bool locked;
    };
    const Case cases[] = {
        {"a link to a file of the player's", "../outside.txt", false},
        {"a link to scenario.res, which the run holds open", "../scenario.res", false},
        {"a link to nowhere", "../nowhere", false},
        {"a plain file left by an earlier run", nullptr, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path out = dir.path() / "MISSIONS";
        fs::create_directory(out);
        const fs::path lock = out / ".tavrelin.lock";
        const fs::path outside = dir.path() / "outside.txt";
        writeFile(outside, "the player's");
        writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
        writeFile(out / ".almap07.alm.part", "a killed run's");
        if (c.link != nullptr) {
            ASSERT_TRUE(hostSymlink(c.link, lock)) << c.what;
        } else {
            writeFile(lock, "");
        }
        const fs::path console = dir.path() / "console.txt";
        Child::Options options;
        options.errors = dir.path() / "errors.txt";
        Child run(kTool, dir.path(), console, options);
        // Far longer than a run of two missions takes on a loaded machine.
        for (int i = 0; i < 3000 && run.running(); ++i) {
            Sleep(10);
        }
        if (run.running()) {
            ADD_FAILURE() << c.what << ": still running after 30 s";
            run.terminate();
        }
        EXPECT_EQ(run.wait().exitCode, 0) << c.what;
        EXPECT_EQ(readFile(console), cp437Banner() + kScanStart + kDone) << c.what;
        EXPECT_EQ(readFile(options.errors), "") << c.what;
        EXPECT_EQ(readFile(outside), "the player's") << c.what;
        EXPECT_EQ(readFile(dir.path() / "scenario.res"), "M7RoneM7Rtwo") << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "nowhere")) << c.what;
        if (c.link != nullptr) {
            EXPECT_TRUE(hostShell("test -L '" + hostPath(lock) + "'")) << c.what;
        } else {
            EXPECT_EQ(readFile(lock), "") << c.what;
        }
        // Without the lock another run may be writing, and the killed run's file stays.
        EXPECT_EQ(fs::exists(out / ".almap07.alm.part"), !c.locked) << c.what;
        EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R") << c.what;
        EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo") << c.what;
    }
}

TEST(RunsAndSignals, BriefRefusalOfTheLockFileAfterALongWaitIsWaitedOut) {
    // The other run holds the lock for three seconds; as it lets go, the file refuses access
    // for a moment, as one a virus scanner holds or one still being deleted does (made here
    // with the host's immutable flag, which Wine reports as a denial of access). However long
    // the wait before, that moment is waited out.
    ScratchDir dir;
    const fs::path out = dir.path() / "MISSIONS";
    fs::create_directory(out);
    writeFile(dir.path() / "scenario.res", "M7RoneM7Rtwo");
    const fs::path lock = out / ".tavrelin.lock";
    writeFile(lock, "");
    const auto immutable = [&](bool on) {
        return hostShell("chattr " + std::string(on ? "+" : "-") + "i '" + hostPath(lock) + "'");
    };
    const HANDLE held = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const fs::path console = dir.path() / "console.txt";
    Child::Options options;
    options.errors = dir.path() / "errors.txt";
    Child second(kTool, dir.path(), console, options);
    Sleep(3000);
    if (!immutable(true)) {
        CloseHandle(held);
        second.wait();
        GTEST_SKIP() << "the host's file system has no immutable flag";
    }
    CloseHandle(held);
    Sleep(300);
    EXPECT_TRUE(immutable(false));
    EXPECT_EQ(second.wait().exitCode, 0);
    EXPECT_EQ(readFile(console), cp437Banner() + kScanStart + kDone);
    EXPECT_EQ(readFile(dir.path() / "errors.txt"), text("tavrelin: waiting for another run in MISSIONS\n"));
    // The file that refused is the one the run then held; the run did not make it.
    EXPECT_EQ(entries(out), (std::vector<std::string>{".tavrelin.lock", "almap01.alm", "almap02.alm"}));
    EXPECT_EQ(readFile(out / "almap01.alm"), "M7RoneM7R");
    EXPECT_EQ(readFile(out / "almap02.alm"), "M7Rtwo");
}
#endif

}  // namespace

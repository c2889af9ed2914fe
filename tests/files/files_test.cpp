// Mission files in a real directory: full disks, names that are taken, unfinished files, leftovers.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
using tavrelin::test::readFile;
using tavrelin::test::ScratchDir;
using tavrelin::test::SmallDisk;
using tavrelin::test::writeFile;

namespace {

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
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"almap01.alm", "almap02.alm"}));
}

TEST(MissionFiles, DataThatCannotBeWrittenOutIsReported) {
    // A 16 KiB disk: 40 KiB fit in the file's buffer but not on the disk.
    const std::string big = "M7R" + std::string(40 << 10, 'x');
    struct Failure {
        const char* what;
        std::string input;
        bool feedSucceeds;
    };
    const Failure cases[] = {
        {"the last mission: its close at the end of the input fails", big, true},
        {"an earlier mission: its close at the next mark fails, so no new file is begun", big + "M7Rdef", false},
        {"a run too long for the buffer fails at once", "M7R" + std::string(1 << 20, 'x'), false},
    };
    for (const Failure& c : cases) {
        ScratchDir scratch;
        const SmallDisk disk(scratch.path() / "disk", 16);
        REQUIRE_MOUNTED(disk);
        OutputDirectory output;
        ASSERT_FALSE(output.open(scratch.path() / "disk"));
        DirectorySink sink(output);
        MissionSplitter splitter(sink);
        EXPECT_EQ(splitter.feed(bytesOf(c.input)), c.feedSucceeds) << c.what;
        EXPECT_FALSE(splitter.close()) << c.what;
        // No half mission under its name, and no unfinished file left behind.
        EXPECT_TRUE(entries(scratch.path() / "disk").empty()) << c.what;
    }
}

TEST(MissionFiles, MissingDirectoryIsReportedAtTheFirstMission) {
    ScratchDir dir;
    OutputDirectory output;
    EXPECT_TRUE(output.open(dir.path() / "no such directory"));
    DirectorySink sink(output);
    MissionSplitter splitter(sink);
    EXPECT_FALSE(splitter.feed(bytesOf("M7Rabc")));
    EXPECT_FALSE(splitter.close());
    EXPECT_EQ(splitter.failure().file, "almap01.alm");
    EXPECT_TRUE(splitter.failure().error);
}

TEST(MissionFiles, UnfinishedMissionStaysUnderItsTemporaryNameUntilDiscarded) {
    ScratchDir dir;
    {
        OutputDirectory output;
        ASSERT_FALSE(output.open(dir.path()));
        DirectorySink sink(output);
        MissionSplitter splitter(sink);
        EXPECT_TRUE(splitter.feed(bytesOf("M7RoneM7Rtw")));
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".almap02.alm.part", "almap01.alm"}));
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"almap01.alm"});
    EXPECT_EQ(readFile(dir.path() / "almap01.alm"), "M7RoneM7R");
}

TEST(MissionFiles, StaleTemporariesOfEveryNumberGoAndNothingElse) {
    ScratchDir dir;
    const std::vector<std::string> stale = {".almap01.alm.part", ".almap07.alm.part", ".almap123.alm.part"};
    const std::vector<std::string> kept = {
        ".almap.alm.part", ".almap01.alm",     ".almap1x.alm.part", ".almap01.alm.part.bak",
        "almap01.alm",     "almap01.alm.part", "notes.txt",
    };
    for (const auto& names : {stale, kept}) {
        for (const std::string& name : names) {
            writeFile(dir.path() / name, name);
        }
    }
    {
        // Only the holder of the lock sweeps; on Windows its lock file goes with it.
        OutputDirectory output;
        ASSERT_FALSE(output.open(dir.path()));
        ASSERT_FALSE(output.lock([] {}));
        output.removeStaleTemporaries();
    }
    std::vector<std::string> expected = kept;
    std::ranges::sort(expected);
    EXPECT_EQ(entries(dir.path()), expected);
}

}  // namespace

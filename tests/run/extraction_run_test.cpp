// The run's steps on byte arrays: what it says, its outcome, and what a failing read keeps.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "memory_sink.hpp"
#include "run/banner.hpp"
#include "run/extraction_run.hpp"
#include "run/words.hpp"

using namespace std::literals;
using tavrelin::ExtractionRun;
using tavrelin::Outcome;
using tavrelin::test::MemorySink;

namespace {

// The input in reads of at most `chunk` bytes, the first read that reaches byte `failAt`
// delivering the bytes before it and then failing, as read(2) does at a bad sector.
class FailingSource final : public tavrelin::ByteSource {
public:
    FailingSource(std::string_view bytes, std::size_t failAt, std::size_t chunk)
        : bytes_(bytes), failAt_(failAt), chunk_(chunk) {}

    std::size_t read(std::span<std::uint8_t> into, std::error_code& error) override {
        const std::size_t end = std::min({bytes_.size(), failAt_, at_ + chunk_, at_ + into.size()});
        std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), bytes_.begin() + static_cast<std::ptrdiff_t>(end),
                  into.begin());
        const std::size_t got = end - at_;
        at_ = end;
        if (at_ == failAt_ && got < into.size()) {
            error = std::make_error_code(std::errc::io_error);
        }
        return got;
    }

private:
    std::string_view bytes_;
    std::size_t failAt_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

struct Said {
    std::string text;
    ExtractionRun::Say say() {
        return [this](std::string_view t) { text += t; };
    }
};

const std::string kScanStart = std::string(tavrelin::kDirectoryReady) + std::string(tavrelin::kExtracting);

TEST(ExtractionRun, SaysEachStepInOrder) {
    struct Case {
        const char* what;
        Outcome outcome;
        std::string after;
    };
    const std::string input = "xM7RoneM7Rtwo";
    for (const Case& c : {
             Case{"done", Outcome::Done, kScanStart + std::string(tavrelin::kDone)},
             Case{"input missing", Outcome::InputMissing, std::string(tavrelin::kInputMissing)},
             Case{"destination", Outcome::DestinationFailed, kScanStart + std::string(tavrelin::kDestinationFailed)},
         }) {
        Said said;
        ExtractionRun run(said.say());
        MemorySink sink;
        Outcome outcome = Outcome::InputMissing;
        if (c.outcome == Outcome::InputMissing) {
            outcome = run.inputMissing();
        } else {
            sink.fault.mission = c.outcome == Outcome::DestinationFailed ? 2 : 0;
            run.beginScan();
            FailingSource source(input, input.size() + 1, input.size());
            outcome = run.scan(source, sink);
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(said.text, tavrelin::banner() + c.after) << c.what;
        EXPECT_EQ(tavrelin::exitStatus(outcome), c.outcome == Outcome::Done ? 0 : 1) << c.what;
    }
}

TEST(ExtractionRun, ReadThatFailsKeepsEveryMissionReadInFull) {
    // Missions of 1000 bytes, so that marks fall on and around the edges of the run's 256 KiB
    // reads and of the source's own shorter reads. Their bodies are lower case: no other
    // "M7R" is in them.
    constexpr std::size_t kBlock = 256 << 10;
    std::string input = "head";
    std::vector<std::size_t> marks;
    while (input.size() < 3 * kBlock) {
        marks.push_back(input.size());
        input += "M7R" + std::string(997, static_cast<char>('a' + input.size() % 26));
    }
    // Around the edges of the reads, and on each byte of a mark and the one after it, for the
    // last mark before the second read and the first one in it.
    std::vector<std::size_t> failPoints = {0, 8, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3};
    const auto firstInSecond = std::ranges::lower_bound(marks, kBlock);
    for (const std::size_t mark : {*(firstInSecond - 1), *firstInSecond}) {
        for (std::size_t offset = 0; offset <= 4; ++offset) {
            failPoints.push_back(mark + offset);
        }
    }
    for (const std::size_t chunk : {kBlock, std::size_t{4096}, std::size_t{1000}}) {
        for (const std::size_t failAt : failPoints) {
            // The missions whose closing mark was read in full before failAt.
            std::vector<std::string> expected;
            for (std::size_t i = 0; i + 1 < marks.size() && marks[i + 1] + 3 <= failAt; ++i) {
                expected.push_back(input.substr(marks[i], marks[i + 1] + 3 - marks[i]));
            }
            Said said;
            ExtractionRun run(said.say());
            run.beginScan();
            MemorySink sink;
            FailingSource source(input, failAt, chunk);
            EXPECT_EQ(run.scan(source, sink), Outcome::InputUnreadable) << failAt << " in reads of " << chunk;
            EXPECT_TRUE(sink.missions == expected) << failAt << " in reads of " << chunk << ": " << sink.missions.size()
                                                   << " missions, not " << expected.size();
            EXPECT_FALSE(sink.open);
            EXPECT_TRUE(said.text.ends_with(kScanStart + std::string(tavrelin::kInputUnreadable)));
        }
    }
}

TEST(ExtractionRun, ReadThatFailsRightAfterAMarkKeepsTheMissionItEnds) {
    // "hdrM7RabcM7Rdef": the first mission's end is known once the second mark's "R" (byte
    // 11) has been read, whatever follows; the second's only at the end of the file, so a
    // failure there, even at the very end, loses it.
    const std::string input = "hdrM7RabcM7Rdef";
    for (std::size_t failAt = 0; failAt <= input.size(); ++failAt) {
        const std::vector<std::string> expected =
            failAt >= 12 ? std::vector<std::string>{"M7RabcM7R"} : std::vector<std::string>{};
        for (const std::size_t chunk : {std::size_t{1}, input.size()}) {
            Said said;
            ExtractionRun run(said.say());
            run.beginScan();
            MemorySink sink;
            FailingSource source(input, failAt, chunk);
            EXPECT_EQ(run.scan(source, sink), Outcome::InputUnreadable) << failAt;
            EXPECT_EQ(sink.missions, expected) << failAt << " in reads of " << chunk;
            EXPECT_FALSE(sink.open) << failAt;
            ASSERT_EQ(run.failures().size(), 1u) << failAt;
            EXPECT_EQ(run.failures()[0].error, std::errc::io_error) << failAt;
            EXPECT_EQ(run.failures()[0].file, "") << failAt;
        }
    }
}

TEST(ExtractionRun, FailureNamesTheMissionFileAndKeepsTheFirstError) {
    Said said;
    ExtractionRun run(said.say());
    run.beginScan();
    MemorySink sink;
    sink.fault.mission = 3;
    FailingSource source("M7RoneM7RtwoM7Rthree", 100, 100);
    EXPECT_EQ(run.scan(source, sink), Outcome::DestinationFailed);
    ASSERT_EQ(run.failures().size(), 1u);
    EXPECT_EQ(run.failures()[0].file, "almap03.alm");
    EXPECT_EQ(run.failures()[0].error, std::errc::permission_denied);
}

TEST(ExtractionRun, ReadThatFailsWhileTheMissionBeforeItFailsToCommitSaysBoth) {
    // "M7RoneM7Rtwo": the first mission is complete once byte 9 has been read.
    struct Case {
        const char* what;
        std::size_t failAt;
        std::uint64_t commitFails;
        std::vector<std::string> files;
    };
    const std::string input = "M7RoneM7Rtwo";
    for (const Case& c : {
             Case{"the commit works", 9, 0, {""}},
             Case{"the commit fails", 9, 1, {"", "almap01.alm"}},
             Case{"the mission goes uncommitted", 8, 1, {""}},
         }) {
        Said said;
        ExtractionRun run(said.say());
        run.beginScan();
        MemorySink sink;
        sink.fault = {c.commitFails, MemorySink::Step::Commit};
        FailingSource source(input, c.failAt, input.size());
        EXPECT_EQ(run.scan(source, sink), Outcome::InputUnreadable) << c.what;
        std::vector<std::string> files;
        for (const tavrelin::Failure& failure : run.failures()) {
            files.push_back(failure.file);
            EXPECT_EQ(failure.error, std::errc::io_error) << c.what;
        }
        EXPECT_EQ(files, c.files) << c.what;
        EXPECT_TRUE(said.text.ends_with(kScanStart + std::string(tavrelin::kInputUnreadable))) << c.what;
    }
}

TEST(ExtractionRun, BlocksFedOneByOneGiveTheSameRun) {
    // The page's way: it reads the blocks itself and feeds them.
    Said said;
    ExtractionRun run(said.say());
    run.beginScan();
    MemorySink sink;
    for (const std::string_view block : {"hdM7Ro"sv, "neM"sv, "7"sv, "Rtwo"sv}) {
        ASSERT_TRUE(run.feed(sink, std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size())));
    }
    EXPECT_EQ(run.finish(), Outcome::Done);
    EXPECT_EQ(sink.missions, (std::vector<std::string>{"M7RoneM7R", "M7Rtwo"}));
    EXPECT_EQ(run.headerSize(), 2u);
    EXPECT_EQ(run.missions(), 2u);
    EXPECT_EQ(said.text, tavrelin::banner() + kScanStart + std::string(tavrelin::kDone));
}

TEST(ExtractionRun, AfterDoneCountsTheMissionsAndNamesTheOthersByRuns) {
    // What follows "Done!": the count on a screen alone, and the files in the folder that
    // are not this input's, listed by runs of numbers as long as a line of 80 holds them;
    // a folder that does not fit on the line stands on a line of its own.
    struct Case {
        std::string_view input;
        bool onScreen;
        std::vector<std::uint64_t> others;
        std::string said;
        std::string folder = "MISSIONS";
        std::string fullPath = "/g/MISSIONS";
    };
    const std::string longPath = "/home/player/Games/Program Files (x86)/Turvin Gold Edition";
    const std::string keeps = "tavrelin: MISSIONS keeps ";
    const std::string notThis = " not from this scenario.res:\ntavrelin: ";
    std::vector<std::uint64_t> many;
    for (std::uint64_t n = 2; n <= 40000; n += 2) {
        many.push_back(n);
    }
    const Case cases[] = {
        {"M7Ra", false, {}, ""},
        {"M7RaM7Rb", true, {}, "tavrelin: 2 missions written to /g/MISSIONS\n"},
        {"M7Ra", false, {99, 100, 101}, keeps + "3 missions" + notThis + "almap99.alm to almap101.alm\n"},
        {"M7Ra", false, {2, 4, 6}, keeps + "3 missions" + notThis + "almap02.alm, almap04.alm and almap06.alm\n"},
        {"M7Ra",
         false,
         {2, 3, 5, 7, 8, 10, 11, 13, 20},
         keeps + "9 missions" + notThis + "almap02.alm to almap20.alm with gaps\n"},
        {"M7Ra", false, many, keeps + "20000 missions" + notThis + "almap02.alm to almap40000.alm with gaps\n"},
        {"",
         true,
         {1},
         "tavrelin: scenario.res holds no mission mark, so no mission was written\n" + keeps + "1 mission" + notThis +
             "almap01.alm\n"},
        {"M7RaM7Rb",
         true,
         {},
         "tavrelin: 2 missions written to\ntavrelin: " + longPath + "/MISSIONS\n",
         "MISSIONS",
         longPath + "/MISSIONS"},
        {"M7Ra",
         true,
         {3},
         "tavrelin: 1 mission written to\ntavrelin: " + longPath +
             "\ntavrelin: 1 mission not from this scenario.res stays in\ntavrelin: " + longPath +
             ":\ntavrelin: almap03.alm\n",
         longPath,
         longPath},
        {"M7Ra",
         false,
         {3, 4},
         "tavrelin: 2 missions not from this scenario.res stay in\ntavrelin: " + longPath +
             ":\ntavrelin: almap03.alm to almap04.alm\n",
         longPath,
         longPath},
    };
    for (const Case& c : cases) {
        Said said;
        ExtractionRun run(said.say());
        run.beginScan();
        MemorySink sink;
        ASSERT_TRUE(run.feed(sink, std::span(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size())));
        ASSERT_EQ(run.finish(), Outcome::Done);
        const tavrelin::Destination destination{"scenario.res", c.folder, c.fullPath, c.others, c.onScreen};
        const std::string lines = run.afterDone(destination);
        EXPECT_EQ(lines, c.said) << c.input;
        for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
            EXPECT_LT(end - start, 80u) << lines;
        }
    }
}

TEST(ExtractionRun, AfterDoneSpeaksTheRunsLanguageWithinEightyColumns) {
    // The counts take each language's form, the names their "to" and "and", and a line is
    // measured in characters: a Cyrillic one of more than 80 bytes stays whole while its
    // characters fit, and one too long breaks before its folder.
    using tavrelin::Language;
    struct Case {
        Language language;
        std::uint64_t missions;
        std::vector<std::uint64_t> others;
        std::string folder;
        std::string said;
    };
    const std::string longPath = "/home/player/Games/Turvin Gold Edition/MISSIONS";
    const Case cases[] = {
        {Language::German,
         2,
         {5, 6, 9},
         "MISSIONS",
         "tavrelin: 2 Missionen gespeichert in /g/MISSIONS\n"
         "tavrelin: 3 Missionen, die nicht aus dieser scenario.res stammen, bleiben in\n"
         "tavrelin: MISSIONS:\n"
         "tavrelin: almap05.alm bis almap06.alm und almap09.alm\n"},
        {Language::Russian,
         21,
         {4},
         "MISSIONS",
         "tavrelin: 21 миссия сохранена в /g/MISSIONS\n"
         "tavrelin: в MISSIONS остается 1 миссия не из этого scenario.res:\n"
         "tavrelin: almap04.alm\n"},
        {Language::Polish,
         1,
         {3, 4, 5, 6},
         "MISSIONS",
         "tavrelin: zapisano 1 misję w /g/MISSIONS\n"
         "tavrelin: w MISSIONS pozostają 4 misje spoza tego scenario.res:\n"
         "tavrelin: od almap03.alm do almap06.alm\n"},
        {Language::Russian,
         5,
         {2, 3, 5, 7, 8, 10, 11, 13, 20},
         longPath,
         "tavrelin: 5 миссий сохранено в /g/MISSIONS\n"
         "tavrelin: 9 миссий не из этого scenario.res остаются в\n"
         "tavrelin: " +
             longPath +
             ":\n"
             "tavrelin: с almap02.alm по almap20.alm, с пропусками\n"},
        {Language::French,
         2,
         {7, 8},
         "MISSIONS",
         "tavrelin: 2 missions enregistrées dans /g/MISSIONS\n"
         "tavrelin: MISSIONS garde 2 missions qui ne viennent pas de ce scenario.res\u00a0:\n"
         "tavrelin: almap07.alm à almap08.alm\n"},
    };
    for (const Case& c : cases) {
        Said said;
        ExtractionRun run(said.say(), c.language);
        run.beginScan();
        MemorySink sink;
        std::string input;
        for (std::uint64_t i = 0; i < c.missions; ++i) {
            input += "M7Rm";
        }
        ASSERT_TRUE(run.feed(sink, std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size())));
        ASSERT_EQ(run.finish(), Outcome::Done);
        const tavrelin::Destination destination{"scenario.res", c.folder, "/g/MISSIONS", c.others, true};
        const std::string lines = run.afterDone(destination);
        EXPECT_EQ(lines, c.said);
        for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
            EXPECT_LT(tavrelin::columnsOf(std::string_view(lines).substr(start, end - start)), 80u) << lines;
        }
    }
    // The banner and the fixed messages stay English in every language.
    Said english;
    Said russian;
    ExtractionRun(english.say()).inputMissing();
    ExtractionRun(russian.say(), Language::Russian).inputMissing();
    EXPECT_EQ(russian.text, english.text);
}

}  // namespace

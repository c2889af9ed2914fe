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
    // reads and of the source's own shorter reads.
    constexpr std::size_t kBlock = 256 << 10;
    std::string input = "head";
    while (input.size() < 3 * kBlock) {
        input += "M7R" + std::string(997, static_cast<char>('a' + input.size() % 26));
    }
    for (const std::size_t chunk : {kBlock, std::size_t{4096}, std::size_t{1000}}) {
        for (const std::size_t failAt : {std::size_t{0}, std::size_t{8}, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3,
                                         std::size_t{1004} * 262 + 3, std::size_t{1004} * 262 + 4}) {
            // What splitting the bytes before failAt gives, less the mission still open there.
            MemorySink expected;
            {
                tavrelin::MissionSplitter splitter(expected);
                splitter.feed(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), failAt));
            }
            Said said;
            ExtractionRun run(said.say());
            run.beginScan();
            MemorySink sink;
            FailingSource source(input, failAt, chunk);
            EXPECT_EQ(run.scan(source, sink), Outcome::InputUnreadable) << failAt << " in reads of " << chunk;
            EXPECT_EQ(sink.missions, expected.missions) << failAt << " in reads of " << chunk;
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
            EXPECT_EQ(run.failure().error, std::errc::io_error) << failAt;
            EXPECT_EQ(run.failure().file, "") << failAt;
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
    EXPECT_EQ(run.failure().file, "almap03.alm");
    EXPECT_EQ(run.failure().error, std::errc::permission_denied);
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
    EXPECT_EQ(said.text, tavrelin::banner() + kScanStart + std::string(tavrelin::kDone));
}

}  // namespace

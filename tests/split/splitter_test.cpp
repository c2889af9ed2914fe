// The splitter on byte arrays: the cutting rules, block feeding against byte feeding, names, failures.
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory_sink.hpp"
#include "split/mission_splitter.hpp"

using namespace std::literals;
using tavrelin::missionFileName;
using tavrelin::MissionSplitter;
using tavrelin::test::bytesOf;
using tavrelin::test::MemorySink;

namespace {

// The missions a split gave, and the header size it reported.
struct Split {
    std::vector<std::string> files;
    std::uint64_t header = 0;
};

// The missions must have come with their numbers' names, in order.
std::vector<std::string> named(const MemorySink& sink) {
    // `names` grows when a mission is begun and `missions` when it is committed, so both the
    // numbering and the count are checked here. Missions count from 1, hence index 0 must be
    // called almap01.alm.
    for (std::size_t i = 0; i < sink.names.size(); ++i) {
        EXPECT_EQ(sink.names[i], missionFileName(i + 1));
    }
    // `open` is an optional, so this asks whether a mission is under way at all; one that is open
    // but still empty fails too.
    EXPECT_FALSE(sink.open) << "a mission was neither committed nor discarded";
    EXPECT_EQ(sink.names.size(), sink.missions.size()) << "a mission was begun and not kept";
    return sink.missions;
}

// Feeds through the single-byte overload. The result is read after close(), because the last
// mission is committed only there. The checks are EXPECT and not ASSERT, since the ASSERT macros
// need a function that returns void.
Split splitByteByByte(std::string_view input) {
    MemorySink sink;
    MissionSplitter splitter(sink);
    for (std::uint8_t b : bytesOf(input)) {
        EXPECT_TRUE(splitter.feed(b));
    }
    EXPECT_TRUE(splitter.close());
    return {named(sink), splitter.headerSize()};
}

// Same contract as splitByteByByte, through the block overload. `blockSize` must not be 0, or the
// loop would never advance; substr() shortens the last block to what is left.
Split splitInBlocks(std::string_view input, std::size_t blockSize) {
    MemorySink sink;
    MissionSplitter splitter(sink);
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        EXPECT_TRUE(splitter.feed(bytesOf(input.substr(at, blockSize))));
    }
    EXPECT_TRUE(splitter.close());
    return {named(sink), splitter.headerSize()};
}

struct Case {
    std::string_view name;
    std::string_view input;
    // Each mission but the last ends with the mark that starts the next, so those three bytes
    // appear in two files: "xyM7RabcM7Rdef" gives "M7RabcM7R" and "M7Rdef".
    std::vector<std::string> files;
    // Bytes before the first recognised mark (all of them when there is none).
    std::uint64_t header;
};

// A mark counts only once a byte follows it, and that byte belongs to the body without being
// looked at. In "M7RM7RM7Rz" the second "M" is such a byte, so the second mark is missed and the
// third starts mission two. Likewise a byte that breaks a partial mark starts no new one: "MM7Rq"
// has none. The `sv` and `s` suffixes keep the zero byte in the last case, where a plain literal
// would end.
const Case kCases[] = {
    {"empty", ""sv, {}, 0},
    {"no_mark", "plain bytes"sv, {}, 11},
    {"mark_without_byte_after", "xyM7R"sv, {}, 5},
    {"two_missions", "xyM7RabcM7Rdef"sv, {"M7RabcM7R", "M7Rdef"}, 2},
    {"one_byte_body", "M7Ra"sv, {"M7Ra"}, 0},
    {"mark_in_last_three_bytes", "M7RabM7R"sv, {"M7RabM7R"}, 0},
    {"mark_right_after_mark", "M7RM7Rz"sv, {"M7RM7Rz"}, 0},
    {"broken_by_m", "MM7Rq"sv, {}, 5},
    {"broken_by_m_after_7", "M7M7Rq"sv, {}, 6},
    {"broken_by_7", "M77Rq"sv, {}, 5},
    {"lower_case", "m7rq"sv, {}, 4},
    {"third_mark_recognised", "M7RM7RM7Rz"sv, {"M7RM7RM7R", "M7Rz"}, 0},
    {"m_completing_mark", "M7RaM7RM7Rb"sv, {"M7RaM7R", "M7RM7Rb"}, 0},
    {"ends_in_partial_mark", "M7RabM7"sv, {"M7RabM7"}, 0},
    {"bytes_unchanged", "\x1A\0M7R\r\n\x1A\r\n\r\0\xFF\nM7R\x1A"sv, {"M7R\r\n\x1A\r\n\r\0\xFF\nM7R"s, "M7R\x1A"}, 2},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SplitterCase : public ::testing::TestWithParam<Case> {};

TEST_P(SplitterCase, ByteByByteWritesTheExpectedFiles) {
    const Split split = splitByteByByte(GetParam().input);
    EXPECT_EQ(split.files, GetParam().files);
    EXPECT_EQ(split.header, GetParam().header);
}

TEST_P(SplitterCase, EveryBlockSizeMatchesByteByByte) {
    const Case& c = GetParam();
    // One size past the input's length is tried as well, so a block that asks for more than there
    // is gets covered, and the empty input still runs once, with size 1.
    for (std::size_t blockSize = 1; blockSize <= c.input.size() + 1; ++blockSize) {
        const Split split = splitInBlocks(c.input, blockSize);
        EXPECT_EQ(split.files, c.files) << "block size " << blockSize;
        EXPECT_EQ(split.header, c.header) << "block size " << blockSize;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which binds the `name` of any case added to the table.
INSTANTIATE_TEST_SUITE_P(Inputs, SplitterCase, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Splitter, RandomBlocksOfADenseInputMatchByteByByte) {
    // Few symbols, so marks, near-marks and marks across block edges are everywhere.
    std::mt19937 random(7);
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        // The index stays within 0 to 3, so the literal's terminating zero is never picked.
        input += "M7Rx"[random() % 4];
    }
    const Split expected = splitByteByByte(input);
    // Without enough missions the comparisons below would prove little, so a thin input ends the
    // test here.
    ASSERT_GT(expected.files.size(), 100u);
    for (int round = 0; round < 5; ++round) {
        MemorySink sink;
        MissionSplitter splitter(sink);
        for (std::size_t at = 0; at < input.size();) {
            // The size may be 0, which feeds an empty block and must change nothing; the loop then
            // draws again. The cap keeps `at` from passing the end.
            const std::size_t size = std::min<std::size_t>(random() % 64, input.size() - at);
            ASSERT_TRUE(splitter.feed(bytesOf(std::string_view(input).substr(at, size))));
            at += size;
        }
        ASSERT_TRUE(splitter.close());
        EXPECT_EQ(named(sink), expected.files) << "round " << round;
        EXPECT_EQ(splitter.headerSize(), expected.header) << "round " << round;
    }
}

TEST(Splitter, NamesHaveAtLeastTwoDigits) {
    const std::pair<std::uint64_t, std::string_view> names[] = {
        {1, "almap01.alm"},    {9, "almap09.alm"},
        {10, "almap10.alm"},   {20, "almap20.alm"},
        {99, "almap99.alm"},   {100, "almap100.alm"},
        {101, "almap101.alm"}, {18446744073709551615u, "almap18446744073709551615.alm"},
    };
    // Both directions are checked, so a name must lead back to its number. The largest is 2^64 -
    // 1; the list below has the number one above it, which no longer fits and must give 0, the
    // answer for "no mission".
    for (const auto& [number, name] : names) {
        EXPECT_EQ(missionFileName(number), name) << number;
        EXPECT_EQ(tavrelin::missionNumberOf(name), number) << name;
    }
    // Names the numbering never makes are no mission's.
    for (const std::string_view other : {"almap1.alm", "almap00.alm", "almap001.alm", "almap010.alm", "almap.alm",
                                         "almap+1.alm", "almap-1.alm", "almap 1.alm", "almap01.alm.bak", "Almap01.alm",
                                         "almap01.ALM", "almap18446744073709551616.alm", "xalmap01.alm"}) {
        EXPECT_EQ(tavrelin::missionNumberOf(other), 0u) << other;
    }
}

TEST(Splitter, MissionsPastNinetyNineAreKept) {
    std::string input;
    for (int i = 0; i < 101; ++i) {
        input += "M7Rx";
    }
    // Marks come every 4 bytes and blocks every 7, so many marks lie across a block edge. named()
    // also checks the three-digit names on the way.
    const std::vector<std::string> files = splitInBlocks(input, 7).files;
    ASSERT_EQ(files.size(), 101u);
    // The hundredth mission still ends with the mark of the next, while the last has no mark to
    // end with.
    EXPECT_EQ(files[99], "M7RxM7R");
    EXPECT_EQ(files[100], "M7Rx");
}

TEST(Splitter, MissionThatCannotBeBegunWrittenOrCommittedStopsTheSplit) {
    // Whichever step of the second mission fails, the first is kept, the second is not, the
    // third is never begun, and the failure names the second.
    using Step = MemorySink::Step;
    const std::string_view input = "M7RoneM7RtwoM7Rthree";
    for (const Step step : {Step::Begin, Step::Write, Step::Commit}) {
        for (const bool inBlocks : {false, true}) {
            MemorySink sink;
            // The fault counts missions from 1, so it hits "M7RtwoM7R".
            sink.fault = {2, step};
            MissionSplitter splitter(sink);
            bool ok = true;
            if (inBlocks) {
                ok = splitter.feed(bytesOf(input));
            } else {
                for (std::uint8_t b : bytesOf(input)) {
                    // The assignment is meant: `ok` keeps the first refusal, and nothing more is
                    // fed after it.
                    if (!(ok = splitter.feed(b))) {
                        break;
                    }
                }
            }
            const auto what = testing::Message() << "step " << static_cast<int>(step) << ", blocks " << inBlocks;
            EXPECT_FALSE(ok) << what;
            // close() must go on reporting the failure, not turn a stopped split into a success.
            EXPECT_FALSE(splitter.close()) << what;
            EXPECT_EQ(sink.missions, std::vector<std::string>{"M7RoneM7R"}) << what;
            // A begin that fails records no name, so there is one name for Begin and two for Write
            // and Commit. A third would mean the split went on.
            EXPECT_LE(sink.names.size(), 2u) << what;
            // After a failed write the sink still holds the mission open, so this passes only if
            // the splitter discards it.
            EXPECT_FALSE(sink.open) << what;
            EXPECT_EQ(splitter.failure().file, "almap02.alm") << what;
        }
    }
}

TEST(Splitter, UnfinishedMissionIsDiscarded) {
    // A splitter that goes without close() (the run after a read error) commits the
    // completed missions and discards the current one.
    MemorySink sink;
    {
        // The inner scope ends the splitter before the last checks. The sink is declared outside
        // it because the splitter still uses it while being destroyed.
        MissionSplitter splitter(sink);
        EXPECT_TRUE(splitter.feed(bytesOf("M7RoneM7Rtw")));
        // The bytes fed so far have already reached the sink, without waiting for close().
        EXPECT_EQ(sink.open, "M7Rtw");
    }
    EXPECT_EQ(sink.missions, std::vector<std::string>{"M7RoneM7R"});
    EXPECT_FALSE(sink.open);
}

}  // namespace

// Writes a synthetic resource file with an exact number of missions, for the demo, tests and benchmark.
//
//   make_scenario OUTPUT [BYTES [MISSIONS [SEED]]]
//
// The file starts with a header that the tool discards, then MISSIONS missions, each "M7R"
// and a body of text, random bytes and near-marks ("M7M7R", "MM7R", "M77R", "m7r"), plus the
// bytes a text-mode copy would damage (0x1A, CR LF, lone CR and LF). The random bytes are
// kept from forming an accidental mark and near-marks go only where no partial match is
// pending, so the tool finds exactly MISSIONS missions.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "split/mission_splitter.hpp"

namespace {

using tavrelin::MissionSplitter;

class Writer {
public:
    explicit Writer(std::ofstream& out) : out_(out) {}

    // Appends bytes exactly as given; a mark among them counts.
    void raw(std::string_view bytes) {
        for (char c : bytes) {
            put(static_cast<std::uint8_t>(c));
        }
    }

    // Appends filler, changing any byte that would complete a mark.
    void filler(std::uint8_t byte) {
        if (state_ == MissionSplitter::State::SawM7 && byte == tavrelin::kMark[2]) {
            byte = 'r';
        }
        put(byte);
    }

    bool idle() const { return state_ == MissionSplitter::State::Idle; }
    std::uint64_t written() const { return written_; }
    bool flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
        return static_cast<bool>(out_);
    }

private:
    void put(std::uint8_t byte) {
        state_ = MissionSplitter::next(state_, byte);
        buffer_.push_back(static_cast<char>(byte));
        ++written_;
        if (buffer_.size() >= (1u << 20)) {
            flush();
        }
    }

    std::ofstream& out_;
    std::string buffer_;
    MissionSplitter::State state_ = MissionSplitter::State::Idle;
    std::uint64_t written_ = 0;
};

bool parse(const char* text, std::uint64_t& value) {
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t bytes = 6000;
    std::uint64_t missions = 6;
    std::uint64_t seed = 1;
    if (argc < 2 || argc > 5 || (argc > 2 && !parse(argv[2], bytes)) || (argc > 3 && !parse(argv[3], missions)) ||
        (argc > 4 && !parse(argv[4], seed))) {
        std::fputs("usage: make_scenario OUTPUT [BYTES [MISSIONS [SEED]]]\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out) {
        std::fprintf(stderr, "make_scenario: cannot create %s\n", argv[1]);
        return 1;
    }

    constexpr std::string_view kNearMarks[] = {"M7M7R", "MM7R", "M77R", "m7r", "\x1A", "\r\n", "\r", "\n"};
    std::mt19937_64 random(seed);
    Writer w(out);
    w.raw("RESOURCE HEADER M7M7R m7r\r\n");
    const std::uint64_t perMission = missions == 0 ? 0 : bytes / missions;
    for (std::uint64_t m = 1; m <= missions; ++m) {
        const std::uint64_t end = m == missions ? bytes : m * perMission;
        // A pending partial match would swallow the mark's "M": break it off first.
        if (!w.idle()) {
            w.raw(" ");
        }
        w.raw("M7R");
        w.raw("Mission " + std::to_string(m) + "\r\n");
        while (w.written() < end) {
            const std::uint64_t r = random();
            if ((r & 0x3FF) == 0 && w.idle()) {
                w.raw(kNearMarks[(r >> 10) % std::size(kNearMarks)]);
            } else {
                w.filler(static_cast<std::uint8_t>(r >> 32));
            }
        }
    }
    if (!w.flush() || !(out.close(), out)) {
        std::fprintf(stderr, "make_scenario: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

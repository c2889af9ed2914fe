// Writes a synthetic resource file with an exact number of missions, for the demo, tests and benchmark.
//
//   make_scenario OUTPUT [BYTES [MISSIONS [SEED [LIST]]]]
//
// The file starts with a header that the tool discards, then MISSIONS missions, each "M7R"
// and a body of text, random bytes and near-marks ("M7M7R", "MM7R", "M77R", "m7r"), plus the
// bytes a text-mode copy would damage (0x1A, CR LF, lone CR and LF). No random byte ends an
// "M7R", and marks and near-marks go only where no partial mark may be pending, so the tool
// finds exactly MISSIONS missions, if it lets a byte that breaks a partial mark go unlooked
// at, as it must: "M7M7R" and "MM7R" are no marks.
//
// LIST, if given, gets the missions the tool must write, one line each: the file's name, then
// the offset and the size of its bytes in OUTPUT. Every mission but the last ends with the
// next one's mark. The list comes from where the generator put the marks, not from the
// tool's code: the end-to-end tests hold the tool to it.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Writer {
public:
    explicit Writer(std::ofstream& out) : out_(out) {}

    // Appends bytes exactly as given; a mark among them counts.
    void raw(std::string_view bytes) {
        for (char c : bytes) {
            put(static_cast<std::uint8_t>(c));
        }
    }

    // Appends filler, changing any byte that would end an "M7R".
    void filler(std::uint8_t byte) {
        if (last_[0] == 'M' && last_[1] == '7' && byte == 'R') {
            byte = 'r';
        }
        put(byte);
    }

    // Whether no partial mark may be pending: the last byte is no "M", the last two no "M7".
    // Stricter than need be (the "M" of "MM" starts nothing), which costs a space or a
    // near-mark now and then.
    bool clear() const { return last_[1] != 'M' && !(last_[0] == 'M' && last_[1] == '7'); }
    std::uint64_t written() const { return written_; }
    bool flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
        return static_cast<bool>(out_);
    }

private:
    void put(std::uint8_t byte) {
        last_[0] = last_[1];
        last_[1] = byte;
        buffer_.push_back(static_cast<char>(byte));
        ++written_;
        if (buffer_.size() >= (1u << 20)) {
            flush();
        }
    }

    std::ofstream& out_;
    std::string buffer_;
    // The last two bytes written.
    std::uint8_t last_[2] = {0, 0};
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
    if (argc < 2 || argc > 6 || (argc > 2 && !parse(argv[2], bytes)) || (argc > 3 && !parse(argv[3], missions)) ||
        (argc > 4 && !parse(argv[4], seed))) {
        std::fputs("usage: make_scenario OUTPUT [BYTES [MISSIONS [SEED [LIST]]]]\n", stderr);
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
    // Where each mission's mark begins.
    std::vector<std::uint64_t> starts;
    w.raw("RESOURCE HEADER M7M7R m7r\r\n");
    const std::uint64_t perMission = missions == 0 ? 0 : bytes / missions;
    for (std::uint64_t m = 1; m <= missions; ++m) {
        const std::uint64_t end = m == missions ? bytes : m * perMission;
        // A pending partial mark would swallow the mark's "M": break it off first.
        if (!w.clear()) {
            w.raw(" ");
        }
        starts.push_back(w.written());
        w.raw("M7R");
        w.raw("Mission " + std::to_string(m) + "\r\n");
        while (w.written() < end) {
            const std::uint64_t r = random();
            if ((r & 0x3FF) == 0 && w.clear()) {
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
    if (argc > 5) {
        std::ofstream list(argv[5], std::ios::out | std::ios::trunc);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] + 3 : w.written();
            // At least two digits: almap01.alm ... almap99.alm, almap100.alm.
            char name[32];
            const std::uint64_t number = i + 1;
            std::snprintf(name, sizeof name, "almap%02llu.alm", static_cast<unsigned long long>(number));
            list << name << ' ' << starts[i] << ' ' << end - starts[i] << '\n';
        }
        if (!(list.close(), list)) {
            std::fprintf(stderr, "make_scenario: cannot write %s\n", argv[5]);
            return 1;
        }
    }
    return 0;
}

// The mark recogniser and the mission files it opens, byte by byte or block by block.
#include "split/mission_splitter.hpp"

#include <charconv>
#include <cstring>
#include <string>

namespace tavrelin {

// Turns a byte stream into numbered missions on a MissionSink. Both feed() overloads advance one
// shared state_ and call startMission() when the byte after a mark arrives; it commits the open
// mission, begins the next and writes the mark again, so a mark ends one file and opens the next.
// close() or cutShort() settles the last mission. outputOpen_ stays true from the first mark on,
// while missionOpen_ tracks whether the sink still owes a commit or discard.
std::string missionFileName(std::uint64_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 2) {
        digits.insert(0, 1, '0');
    }
    return "almap" + digits + ".alm";
}

std::uint64_t missionNumberOf(std::string_view name) {
    constexpr std::string_view prefix = "almap";
    constexpr std::string_view extension = ".alm";
    if (!name.starts_with(prefix) || !name.ends_with(extension)) {
        return 0;
    }
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Every character a digit, and the digits as missionFileName() writes them: two at
    // least, no leading zero beyond those two, and no number it never reaches. Checked
    // without making the name, as a listing of thousands of missions asks it of each.
    const bool numbering = error == std::errc{} && end == digits.data() + digits.size() && number != 0 &&
                           digits.size() >= 2 && (digits.size() == 2 || digits.front() != '0');
    return numbering ? number : 0;
}

MissionSplitter::MissionSplitter(MissionSink& sink) : sink_(sink) {}

MissionSplitter::~MissionSplitter() {
    // Without close(), the mission being written is not complete.
    if (missionOpen_) {
        sink_.discard();
    }
}

bool MissionSplitter::feed(std::uint8_t byte) {
    // Read before next() moves the state on: this byte follows the mark, so it belongs to the new
    // mission and is written after startMission().
    const bool markComplete = state_ == State::SawMark;
    state_ = next(state_, byte);
    if (markComplete && !startMission(fed_)) {
        return false;
    }
    ++fed_;
    return !outputOpen_ || write(&byte, 1);
}

bool MissionSplitter::feed(std::span<const std::uint8_t> block) {
    const std::uint8_t* const data = block.data();
    const std::size_t size = block.size();
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < size) {
        switch (state_) {
        case State::Idle: {
            const void* m = std::memchr(data + i, kMark[0], size - i);
            if (m == nullptr) {
                i = size;
                break;
            }
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(m) - data) + 1;
            // Most "M"s are not followed by "7": settle that here, without a trip round the loop.
            if (i < size && data[i] != kMark[1]) {
                // The byte after "M" is consumed even if it is another "M", just as next() drops
                // it.
                ++i;
            } else {
                // Also taken when "M" ends the block, so the next block resumes the match.
                state_ = State::SawM;
            }
            break;
        }
        case State::SawM:
        case State::SawM7:
            state_ = next(state_, data[i++]);
            break;
        case State::SawMark:
            // The bytes up to here, the mark included, end the previous mission.
            if (outputOpen_ && !write(data + runStart, i - runStart)) {
                return false;
            }
            state_ = State::Idle;
            if (!startMission(fed_ + i)) {
                return false;
            }
            // The byte after the mark opens the new run and is skipped unexamined, as in next().
            runStart = i++;
            break;
        }
    }
    fed_ += size;
    return !outputOpen_ || write(data + runStart, size - runStart);
}

bool MissionSplitter::close() {
    if (!failed() && missionOpen_) {
        missionOpen_ = false;
        if (const std::error_code error = sink_.commit()) {
            fail(error);
        }
    }
    return !failed();
}

bool MissionSplitter::cutShort() {
    // The mark's bytes are already in the open mission: "M7RoneM7R" cut here is committed whole.
    if (state_ == State::SawMark) {
        return close();
    }
    if (missionOpen_) {
        missionOpen_ = false;
        sink_.discard();
    }
    return !failed();
}

bool MissionSplitter::startMission(std::uint64_t position) {
    if (outputOpen_) {
        // The previous mission is complete: it is committed before the next one is begun.
        missionOpen_ = false;
        if (const std::error_code error = sink_.commit()) {
            return fail(error);
        }
    } else {
        // For "abM7Rx", position is 5 at the "x", giving a header of 2 bytes.
        headerSize_ = position - sizeof kMark;
    }
    outputOpen_ = true;
    // Renamed only after the commit, so a failed commit is reported under the finished mission's
    // name.
    name_ = missionFileName(missionNumber_++);
    if (const std::error_code error = sink_.begin(name_)) {
        return fail(error);
    }
    missionOpen_ = true;
    return write(kMark, sizeof kMark);
}

bool MissionSplitter::write(const std::uint8_t* data, std::size_t size) {
    if (failed()) {
        return false;
    }
    // Reported when bytes arrive after close() or cutShort() has ended the mission.
    std::error_code error = std::make_error_code(std::errc::bad_file_descriptor);
    if (missionOpen_ && !(error = sink_.write(data, size))) {
        return true;
    }
    if (missionOpen_) {
        // Cleared first, so the destructor does not discard a second time.
        missionOpen_ = false;
        sink_.discard();
    }
    return fail(error);
}

bool MissionSplitter::fail(std::error_code error) {
    if (!failed()) {
        failure_ = {name_, error};
    }
    return false;
}

}  // namespace tavrelin

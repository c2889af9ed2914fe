// MissionSplitter: cuts a byte stream at every "M7R" mark into numbered mission files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "split/mission_sink.hpp"

namespace tavrelin {

// Every mission in the resource file begins with these three bytes.
inline constexpr std::uint8_t kMark[] = {'M', '7', 'R'};

// "almap01.alm" ... "almap99.alm", then "almap100.alm" and on: at least two digits.
std::string missionFileName(std::uint64_t number);

// The number whose missionFileName() `name` is, or 0 for any other name: "almap7.alm",
// "almap007.alm" and "almap00.alm" are none.
std::uint64_t missionNumberOf(std::string_view name);

class MissionSplitter {
public:
    enum class State { Idle, SawM, SawM7, SawMark };

    // The recogniser. A mark counts only once the byte after its "R" arrives, and that byte is
    // never examined; a broken partial match falls back to Idle without looking at the byte
    // again, so the "M" in "M7M7R" that breaks the first match does not start a second one.
    static constexpr State next(State state, std::uint8_t byte) {
        switch (state) {
        case State::Idle:
            return byte == kMark[0] ? State::SawM : State::Idle;
        case State::SawM:
            return byte == kMark[1] ? State::SawM7 : State::Idle;
        case State::SawM7:
            return byte == kMark[2] ? State::SawMark : State::Idle;
        case State::SawMark:
            break;
        }
        return State::Idle;
    }

    // Missions go to `sink`, which must outlive the splitter.
    explicit MissionSplitter(MissionSink& sink);

    ~MissionSplitter();
    MissionSplitter(const MissionSplitter&) = delete;
    MissionSplitter& operator=(const MissionSplitter&) = delete;

    // Handles one byte. Returns false when a mission file cannot be created or written out;
    // after that the splitter must not be fed again. Each mission reaches its final name,
    // "almapNN.alm", only once it is complete: at the next mark, or in close().
    bool feed(std::uint8_t byte);

    // Handles a block exactly as if its bytes were fed one by one, with the recogniser's
    // state carried across block edges, but with one write per run of mission bytes.
    bool feed(std::span<const std::uint8_t> block);

    // Completes the current mission file, if any. Returns false if it or any earlier one could
    // not be written out; true when no mission was ever started. A splitter destroyed without
    // close() leaves the current mission unwritten: that is how a failed run ends.
    bool close();

    // The input cannot be read on. The current mission is complete if a whole mark has been
    // read after it, since its end is then known whatever comes next: it is completed as
    // close() would. Otherwise it goes. Returns false if that mission could not be written.
    bool cutShort();

    // The first failure, once feed() or close() has returned false.
    const Failure& failure() const { return failure_; }

    // The bytes before the first recognised mark, the resource file's own header; while no
    // mark has been recognised, every byte fed so far.
    std::uint64_t headerSize() const { return outputOpen_ ? headerSize_ : fed_; }

    // The missions begun so far, the one being written included.
    std::uint64_t missions() const { return missionNumber_ - 1; }

private:
    // Starts a mission at the byte after a mark, `position` bytes into the input.
    bool startMission(std::uint64_t position);
    bool write(const std::uint8_t* data, std::size_t size);
    // Keeps the first failure, on the mission being written; returns false.
    bool fail(std::error_code error);
    bool failed() const { return static_cast<bool>(failure_.error); }

    MissionSink& sink_;
    State state_ = State::Idle;
    // The number of the next mission file; 64 bits, as a resource file may pass 4 GiB.
    std::uint64_t missionNumber_ = 1;
    bool outputOpen_ = false;
    std::uint64_t fed_ = 0;
    std::uint64_t headerSize_ = 0;
    // Whether the sink holds a mission that is neither committed nor discarded.
    bool missionOpen_ = false;
    // The name of the mission begun last, and the first failure to create or write one;
    // close() then reports it.
    std::string name_;
    Failure failure_;
};

}  // namespace tavrelin

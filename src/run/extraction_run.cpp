// The run's steps and texts, the same for the console tool and the page.
#include "run/extraction_run.hpp"

#include <memory>
#include <utility>

#include "run/banner.hpp"

namespace tavrelin {
namespace {

// Large enough that the per-read cost vanishes, small enough to stay in cache. Page
// alignment matters: the kernel's copy into a misaligned buffer runs at a fraction of
// its speed on some processors.
struct alignas(4096) Block {
    std::uint8_t bytes[256 * 1024];
};

// A console line's width: a longer line wraps mid-word in a Windows console window.
constexpr std::size_t kLineWidth = 80;

// "almap25.alm to almap130.alm", "almap03.alm to almap05.alm, almap07.alm and almap100.alm":
// the runs of consecutive numbers in `numbers`, which is sorted and not empty, as long as
// they fit `room` characters; otherwise the first and the last name, "with gaps".
std::string namesOf(const std::vector<std::uint64_t>& numbers, std::size_t room) {
    std::vector<std::string> runs;
    std::size_t length = 0;
    std::size_t next = 0;
    while (next < numbers.size() && length <= room) {
        std::size_t last = next;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        runs.push_back(missionFileName(numbers[next]));
        if (last != next) {
            runs.back() += " to " + missionFileName(numbers[last]);
        }
        length += runs.back().size() + std::string_view(" and ").size();
        next = last + 1;
    }
    std::string names = runs.front();
    for (std::size_t i = 1; i < runs.size(); ++i) {
        names += (i + 1 == runs.size() ? " and " : ", ") + runs[i];
    }
    if (next < numbers.size() || names.size() > room) {
        return missionFileName(numbers.front()) + " to " + missionFileName(numbers.back()) + " with gaps";
    }
    return names;
}

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// "tavrelin: " + `text` + " " + `folder` + `end` as one line where it fits; else the folder
// on a line of its own, which a window then breaks at its edge only when the folder itself
// is longer than a line.
std::string namingFolder(std::string_view prefix, const std::string& text, const std::string& folder,
                         std::string_view end) {
    const std::string line = std::string(prefix) + text + " " + folder + std::string(end);
    if (line.size() < kLineWidth) {
        return line + "\n";
    }
    return std::string(prefix) + text + "\n" + std::string(prefix) + folder + std::string(end) + "\n";
}

}  // namespace

ExtractionRun::ExtractionRun(Say say) : say_(std::move(say)) {
    say_(banner());
}

Outcome ExtractionRun::inputMissing() {
    say_(kInputMissing);
    return Outcome::InputMissing;
}

void ExtractionRun::beginScan() {
    say_(kDirectoryReady);
    say_(kExtracting);
}

Outcome ExtractionRun::destinationFailed() {
    // A mission that is not complete never reaches its name.
    splitter_.reset();
    say_(kDestinationFailed);
    return Outcome::DestinationFailed;
}

Outcome ExtractionRun::scan(ByteSource& input, MissionSink& sink) {
    // Left uninitialised, as make_unique_for_overwrite would, which Emscripten's library lacks.
    const std::unique_ptr<Block> block(new Block);  // NOLINT(modernize-make-unique)
    MissionSplitter splitter(sink);
    for (;;) {
        std::error_code error;
        const std::size_t got = input.read(block->bytes, error);
        if (got != 0 && !feed(splitter, std::span(block->bytes, got))) {
            return Outcome::DestinationFailed;
        }
        if (error) {
            return inputFailed(&splitter, error);
        }
        if (got == 0) {
            return finish(&splitter);
        }
    }
}

bool ExtractionRun::feed(MissionSink& sink, std::span<const std::uint8_t> block) {
    if (!splitter_) {
        splitter_.emplace(sink);
    }
    return feed(*splitter_, block);
}

Outcome ExtractionRun::finish() {
    const Outcome outcome = finish(splitter_ ? &*splitter_ : nullptr);
    splitter_.reset();
    return outcome;
}

Outcome ExtractionRun::inputFailed(std::error_code error) {
    const Outcome outcome = inputFailed(splitter_ ? &*splitter_ : nullptr, error);
    splitter_.reset();
    return outcome;
}

bool ExtractionRun::feed(MissionSplitter& splitter, std::span<const std::uint8_t> block) {
    if (splitter.feed(block)) {
        return true;
    }
    failures_.push_back(splitter.failure());
    destinationFailed();
    return false;
}

Outcome ExtractionRun::finish(MissionSplitter* splitter) {
    if (splitter != nullptr && !splitter->close()) {
        failures_.push_back(splitter->failure());
        return destinationFailed();
    }
    headerSize_ = splitter != nullptr ? splitter->headerSize() : 0;
    missions_ = splitter != nullptr ? splitter->missions() : 0;
    say_(kDone);
    return Outcome::Done;
}

Outcome ExtractionRun::inputFailed(MissionSplitter* splitter, std::error_code error) {
    // A mission whose closing mark was read in full is complete; only the one that mark
    // begins is lost. The read's error comes first, then that mission's if it could not be
    // completed.
    if (error) {
        failures_.push_back({{}, error});
    }
    if (splitter != nullptr && !splitter->cutShort()) {
        failures_.push_back(splitter->failure());
    }
    say_(kInputUnreadable);
    return Outcome::InputUnreadable;
}

std::string ExtractionRun::afterDone(const Destination& destination) const {
    constexpr std::string_view prefix = "tavrelin: ";
    std::string lines;
    if (missions_ == 0) {
        lines += std::string(prefix) + destination.input + " holds no mission mark, so no mission was written\n";
    } else if (destination.onScreen) {
        lines +=
            namingFolder(prefix, counted(missions_, "mission", "missions") + " written to", destination.fullPath, "");
    }
    // The names on a line of their own, which a window does not break.
    if (!destination.others.empty()) {
        const std::uint64_t count = destination.others.size();
        const std::string kept = counted(count, "mission", "missions") + " not from this " + destination.input;
        const std::string line = std::string(prefix) + destination.folder + " keeps " + kept + ":";
        lines += line.size() < kLineWidth
                     ? line + "\n"
                     : namingFolder(prefix, kept + (count == 1 ? " stays in" : " stay in"), destination.folder, ":");
        lines += std::string(prefix) + namesOf(destination.others, kLineWidth - 1 - prefix.size()) + "\n";
    }
    return lines;
}

}  // namespace tavrelin

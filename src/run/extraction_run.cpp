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
// they fit `room` columns; otherwise the first and the last name, "with gaps".
std::string namesOf(Language language, const std::vector<std::uint64_t>& numbers, std::size_t room) {
    const auto span = [language](std::uint64_t first, std::uint64_t last, Word word) {
        return words(language, word, {{"first", missionFileName(first)}, {"last", missionFileName(last)}});
    };
    std::vector<std::string> runs;
    std::size_t length = 0;
    std::size_t next = 0;
    while (next < numbers.size() && length <= room) {
        std::size_t last = next;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        runs.push_back(last != next ? span(numbers[next], numbers[last], Word::NamesRun)
                                    : missionFileName(numbers[next]));
        length += columnsOf(runs.back()) + std::string_view(" and ").size();
        next = last + 1;
    }
    std::string names = runs.front();
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
        names += ", " + runs[i];
    }
    if (runs.size() > 1) {
        names = words(language, Word::NamesLast, {{"names", names}, {"last", runs.back()}});
    }
    if (next < numbers.size() || columnsOf(names) > room) {
        return span(numbers.front(), numbers.back(), Word::NamesGaps);
    }
    return names;
}

// "tavrelin: " + `text` as one line where it fits; else broken before its {folder}, which
// goes on a line of its own with what follows it, and which a window then breaks at its edge
// only when the folder itself is longer than a line.
std::string namingFolder(std::string_view prefix, const std::string& text, const std::string& folder) {
    constexpr std::string_view kFolder = "{folder}";
    const std::size_t at = text.find(kFolder);
    const std::string line = std::string(prefix) + text.substr(0, at) + folder + text.substr(at + kFolder.size());
    if (columnsOf(line) < kLineWidth) {
        return line + "\n";
    }
    std::string head = text.substr(0, at);
    while (!head.empty() && head.back() == ' ') {
        head.pop_back();
    }
    return std::string(prefix) + head + "\n" + std::string(prefix) + folder + text.substr(at + kFolder.size()) + "\n";
}

}  // namespace

ExtractionRun::ExtractionRun(Say say, Language language) : say_(std::move(say)), language_(language) {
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
        lines += std::string(prefix) + words(language_, Word::NoMission, {{"input", destination.input}}) + "\n";
    } else if (destination.onScreen) {
        // The folder is put in by namingFolder, which may break the line before it.
        lines += namingFolder(prefix, words(language_, Word::Written, missions_, {{"folder", "{folder}"}}),
                              destination.fullPath);
    }
    // The names on a line of their own, which a window does not break.
    if (!destination.others.empty()) {
        const std::uint64_t count = destination.others.size();
        const std::string line =
            std::string(prefix) +
            words(language_, Word::OthersKept, count, {{"folder", destination.folder}, {"input", destination.input}});
        lines += columnsOf(line) < kLineWidth
                     ? line + "\n"
                     : namingFolder(prefix,
                                    words(language_, Word::OthersStay, count,
                                          {{"folder", "{folder}"}, {"input", destination.input}}),
                                    destination.folder);
        lines += std::string(prefix) + namesOf(language_, destination.others, kLineWidth - 1 - prefix.size()) + "\n";
    }
    return lines;
}

}  // namespace tavrelin

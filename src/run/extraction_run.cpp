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

}  // namespace tavrelin

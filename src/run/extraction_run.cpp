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
    for (;;) {
        std::error_code error;
        const std::size_t got = input.read(block->bytes, error);
        if (got != 0 && !feed(sink, std::span(block->bytes, got))) {
            return Outcome::DestinationFailed;
        }
        if (error) {
            return inputFailed(error);
        }
        if (got == 0) {
            const Outcome outcome = finish();
            splitter_.reset();
            return outcome;
        }
    }
}

bool ExtractionRun::feed(MissionSink& sink, std::span<const std::uint8_t> block) {
    if (!splitter_) {
        splitter_.emplace(sink);
    }
    if (splitter_->feed(block)) {
        return true;
    }
    failure_ = splitter_->failure();
    destinationFailed();
    return false;
}

Outcome ExtractionRun::finish() {
    if (splitter_ && !splitter_->close()) {
        failure_ = splitter_->failure();
        return destinationFailed();
    }
    headerSize_ = splitter_ ? splitter_->headerSize() : 0;
    say_(kDone);
    return Outcome::Done;
}

Outcome ExtractionRun::inputFailed(std::error_code error) {
    // A mission whose closing mark was read in full is complete; only the one that mark
    // begins is lost. The read's error stays the run's first.
    if (splitter_) {
        splitter_->cutShort();
        splitter_.reset();
    }
    failure_ = {{}, error};
    say_(kInputUnreadable);
    return Outcome::InputUnreadable;
}

}  // namespace tavrelin

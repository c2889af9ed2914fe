// The page's WebAssembly entry point: pieces of the chosen file in, each mission's place and CRC-32 out.
//
// A mission is a range of the file: the page keeps, per mission, its name, where it starts,
// its size and its CRC-32, and cuts it out of the file itself when it is saved. The page writes
// the file into the buffer that tavrelinBuffer() returns, a piece at a time, and calls
// tavrelinFeed(); the run, its banner and its messages are the console tool's own.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "crc32.hpp"
#include "run/extraction_run.hpp"

namespace {

// clang-format off
// The name goes as its address: the worker copies its bytes, with no string made per mission.
EM_JS(void, pageMissionBegin, (const char* name), {
    Module.onMissionBegin(name);
});
EM_JS(void, pageMissionCommit, (double start, double size, double crc), {
    Module.onMissionCommit(start, size, crc);
});
EM_JS(void, pageMissionDiscard, (), { Module.onMissionDiscard(); });
// clang-format on

// Missions for the page: their bytes pass through here once, for their place, size and CRC-32.
class PageSink final : public tavrelin::MissionSink {
public:
    // The piece of the file being split, and where it lies in the file.
    void piece(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
        piece_ = bytes;
        pieceOffset_ = offset;
    }

    // The page hears of a mission at its first write from the piece, which tells where it
    // starts: a mission begins with its mark, which the splitter writes from its own copy.
    std::error_code begin(const std::string& name) override {
        name_ = name;
        size_ = 0;
        crc_ = tavrelin::Crc32();
        placed_ = false;
        return {};
    }
    std::error_code write(const std::uint8_t* data, std::size_t size) override {
        // Addresses, not pointers, are compared, as they may point into different objects.
        const auto at = reinterpret_cast<std::uintptr_t>(data);
        const auto first = reinterpret_cast<std::uintptr_t>(piece_.data());
        if (!placed_ && at >= first && at < first + piece_.size()) {
            placed_ = true;
            start_ = pieceOffset_ + (at - first) - size_;
            pageMissionBegin(name_.c_str());
        }
        size_ += size;
        crc_.update(data, size);
        return {};
    }
    std::error_code commit() override {
        pageMissionCommit(static_cast<double>(start_), static_cast<double>(size_), crc_.value());
        return {};
    }
    void discard() override { pageMissionDiscard(); }

private:
    std::span<const std::uint8_t> piece_;
    std::uint64_t pieceOffset_ = 0;
    std::string name_;
    bool placed_ = false;
    std::uint64_t start_ = 0;
    std::uint64_t size_ = 0;
    tavrelin::Crc32 crc_;
};

// What the run has said since the page last asked, and what the page was last given.
std::string text;
std::string taken;

// One split: the console tool's run, its text collected for the page to show.
// The run's splitter writes into `sink` up to its end, so `run` is declared after it and
// goes first: members go in the reverse of their order here.
struct Session {
    PageSink sink;
    std::uint64_t fed = 0;
    tavrelin::ExtractionRun run{[](std::string_view said) { text += said; }};
};

std::unique_ptr<Session> session;
std::vector<std::uint8_t> block;

}  // namespace

// The page calls these in the run's order (start, then feed for each block, then finish or
// inputFailed) and after each call shows what tavrelinText() gives. It has no texts or
// steps of its own.
extern "C" {

// Starts a split: the banner and the lines before the scan. A split that was not finished
// is abandoned, its last mission discarded.
EMSCRIPTEN_KEEPALIVE void tavrelinStart() {
    session.reset();
    text.clear();
    session = std::make_unique<Session>();
    session->run.beginScan();
}

// The text said since the last call.
EMSCRIPTEN_KEEPALIVE const char* tavrelinText() {
    taken = std::move(text);
    text.clear();
    return taken.c_str();
}

// The buffer for the next block, at least `size` bytes.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tavrelinBuffer(std::size_t size) {
    if (block.size() < size) {
        block.resize(size);
    }
    return block.data();
}

// 1 when the buffer's first `size` bytes were split, 0 when the split has failed (its message
// is said), -1 when `size` is past the buffer: the page's own fault, which splits nothing.
EMSCRIPTEN_KEEPALIVE int tavrelinFeed(std::size_t size) {
    if (size > block.size()) {
        return -1;
    }
    if (!session) {
        return 0;
    }
    const std::span<const std::uint8_t> piece(block.data(), size);
    session->sink.piece(piece, session->fed);
    session->fed += size;
    return session->run.feed(session->sink, piece) ? 1 : 0;
}

// The end of the file: 1 when every mission was kept.
EMSCRIPTEN_KEEPALIVE int tavrelinFinish() {
    return session && session->run.finish() == tavrelin::Outcome::Done ? 1 : 0;
}

// The browser could not read the file on.
EMSCRIPTEN_KEEPALIVE void tavrelinInputFailed() {
    if (session) {
        session->run.inputFailed();
    }
}

// The page could not keep or save the missions (out of memory, a folder it may not write);
// it asks only once a split has started.
EMSCRIPTEN_KEEPALIVE void tavrelinDestinationFailed() {
    if (session) {
        session->run.destinationFailed();
    }
}

EMSCRIPTEN_KEEPALIVE double tavrelinHeaderSize() {
    return session ? static_cast<double>(session->run.headerSize()) : 0;
}

}  // extern "C"

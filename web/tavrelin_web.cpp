// The page's WebAssembly entry point: blocks of the chosen file in, missions handed to the page.
//
// The page writes each block into the buffer that tavrelinBuffer() returns and calls
// tavrelinFeed(); the missions come back through the page's onMission* handlers as places
// in WebAssembly's memory, which the page maps back onto the block it read. The run, its
// banner and its messages are the console tool's own.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "run/banner.hpp"
#include "run/extraction_run.hpp"

namespace {

// The page's handlers return false when they cannot keep a mission's bytes (out of memory).
// clang-format off
EM_JS(int, pageMissionBegin, (double number, const char* name), {
    return Module.onMissionBegin(number, UTF8ToString(name)) ? 1 : 0;
});
EM_JS(int, pageMissionWrite, (const std::uint8_t* data, std::size_t size), {
    return Module.onMissionWrite(data, size) ? 1 : 0;
});
EM_JS(int, pageMissionCommit, (), { return Module.onMissionCommit() ? 1 : 0; });
EM_JS(void, pageMissionDiscard, (), { Module.onMissionDiscard(); });
// clang-format on

std::error_code failed(int ok) {
    return ok != 0 ? std::error_code{} : std::make_error_code(std::errc::not_enough_memory);
}

// Missions for the page, which keeps their bytes for the list, the ZIP and the folder.
class PageSink final : public tavrelin::MissionSink {
public:
    std::error_code begin(std::uint64_t number, const std::string& name) override {
        return failed(pageMissionBegin(static_cast<double>(number), name.c_str()));
    }
    std::error_code write(const std::uint8_t* data, std::size_t size) override {
        return failed(pageMissionWrite(data, size));
    }
    std::error_code commit() override { return failed(pageMissionCommit()); }
    void discard() override { pageMissionDiscard(); }
};

// What the run has said since the page last asked, and what the page was last given.
std::string text;
std::string taken;

// One split: the console tool's run, its text collected for the page to show.
struct Session {
    PageSink sink;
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

// 0 when the split has failed; its message is said.
EMSCRIPTEN_KEEPALIVE int tavrelinFeed(std::size_t size) {
    return session && size <= block.size() && session->run.feed(session->sink, std::span(block.data(), size)) ? 1 : 0;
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

// The page could not keep or save the missions (out of memory, a folder it may not write).
EMSCRIPTEN_KEEPALIVE void tavrelinDestinationFailed() {
    if (session) {
        session->run.destinationFailed();
    } else {
        text += tavrelin::kDestinationFailed;
    }
}

EMSCRIPTEN_KEEPALIVE double tavrelinHeaderSize() {
    return session ? static_cast<double>(session->run.headerSize()) : 0;
}

}  // extern "C"

// The page's WebAssembly entry point: blocks of the chosen file in, missions handed to the page.
//
// The page writes each block into the buffer that tavrelinBuffer() returns and calls
// tavrelinFeed(); the splitter's missions come back through the page's onMission* handlers
// as places in WebAssembly's memory, which the page maps back onto the block it read. The
// banner and the messages are the console tool's own.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "run/banner.hpp"
#include "split/mission_splitter.hpp"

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

struct Session {
    PageSink sink;
    tavrelin::MissionSplitter splitter{sink};
};

std::unique_ptr<Session> session;
std::vector<std::uint8_t> block;
std::string text;

}  // namespace

extern "C" {

// The banner, and the messages by number, as the console tool writes them.
EMSCRIPTEN_KEEPALIVE const char* tavrelinBanner() {
    text = tavrelin::banner();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* tavrelinMessage(int which) {
    constexpr std::string_view kMessages[] = {
        tavrelin::kDirectoryReady,  tavrelin::kExtracting,        tavrelin::kDone,
        tavrelin::kInputUnreadable, tavrelin::kDestinationFailed,
    };
    text = which >= 0 && which < static_cast<int>(std::size(kMessages)) ? kMessages[which] : "";
    return text.c_str();
}

// Starts a split; a split that was not closed is abandoned, its last mission discarded.
EMSCRIPTEN_KEEPALIVE void tavrelinStart() {
    session.reset();
    session = std::make_unique<Session>();
}

// The buffer for the next block, at least `size` bytes.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tavrelinBuffer(std::size_t size) {
    if (block.size() < size) {
        block.resize(size);
    }
    return block.data();
}

EMSCRIPTEN_KEEPALIVE int tavrelinFeed(std::size_t size) {
    return session && size <= block.size() && session->splitter.feed(std::span(block.data(), size)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tavrelinClose() {
    return session && session->splitter.close() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double tavrelinHeaderSize() {
    return session ? static_cast<double>(session->splitter.headerSize()) : 0;
}

// Ends a split that failed: its current mission is not complete.
EMSCRIPTEN_KEEPALIVE void tavrelinAbandon() {
    session.reset();
}

}  // extern "C"

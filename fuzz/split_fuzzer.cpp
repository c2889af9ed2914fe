// libFuzzer target: the block path must write exactly the files the byte-at-a-time path writes.
//
// Each input is cut into blocks of sizes drawn from its own first bytes, fed through both
// paths in two scratch directories, and the directories are compared file by file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace {

fs::path freshDirectory(const char* name) {
    static const fs::path base = [] {
        std::error_code ec;
        return fs::temp_directory_path(ec) / ("tavrelin-fuzz-" + std::to_string(::getpid()));
    }();
    std::error_code ec;
    const fs::path dir = base / name;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t cuts = provider.ConsumeIntegralInRange<std::size_t>(0, 16);
    std::vector<std::size_t> blockSizes;
    for (std::size_t i = 0; i < cuts; ++i) {
        blockSizes.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 64));
    }
    const std::vector<std::uint8_t> input = provider.ConsumeRemainingBytes<std::uint8_t>();
    // Zero-size blocks are fed too, but one block of each cycle must make progress.
    if (std::ranges::all_of(blockSizes, [](std::size_t n) { return n == 0; })) {
        blockSizes.push_back(std::max<std::size_t>(1, input.size()));
    }

    const fs::path byByte = freshDirectory("bytes");
    {
        tavrelin::MissionSplitter splitter(byByte);
        for (std::uint8_t b : input) {
            if (!splitter.feed(b)) {
                std::abort();
            }
        }
        if (!splitter.close()) {
            std::abort();
        }
    }

    const fs::path inBlocks = freshDirectory("blocks");
    {
        tavrelin::MissionSplitter splitter(inBlocks);
        for (std::size_t at = 0, i = 0; at < input.size(); ++i) {
            const std::size_t n = std::min(blockSizes[i % blockSizes.size()], input.size() - at);
            if (!splitter.feed(std::span(input.data() + at, n))) {
                std::abort();
            }
            at += n;
        }
        if (!splitter.close()) {
            std::abort();
        }
    }

    if (filesIn(byByte) != filesIn(inBlocks)) {
        std::abort();
    }
    return 0;
}

// libFuzzer target: the block path must give exactly the missions the byte-at-a-time path gives.
//
// Each input is cut into blocks of sizes drawn from its own first bytes, fed through both
// paths into memory, and the missions are compared with their names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "memory_sink.hpp"
#include "split/mission_splitter.hpp"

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

    tavrelin::test::MemorySink byByte;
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

    tavrelin::test::MemorySink inBlocks;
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

    if (byByte.missions != inBlocks.missions || byByte.names != inBlocks.names) {
        std::abort();
    }
    return 0;
}

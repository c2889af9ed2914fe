// libFuzzer target: the block path must give exactly the missions the byte-at-a-time path gives.
//
// Each input is cut into blocks of sizes drawn from its own first bytes, fed through both
// paths into memory, and the missions are compared with their names. A failure drawn the same
// way (one step of one mission) is injected into both: they must then stop alike, and the
// mission that failed, and every one after it, must never be among the committed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "memory_sink.hpp"
#include "split/mission_splitter.hpp"

namespace {

using tavrelin::test::MemorySink;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    MemorySink::Fault fault;
    fault.mission = provider.ConsumeIntegralInRange<std::uint64_t>(0, 8);
    fault.step = static_cast<MemorySink::Step>(provider.ConsumeIntegralInRange<int>(0, 2));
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

    MemorySink byByte;
    byByte.fault = fault;
    bool byteOk = true;
    {
        tavrelin::MissionSplitter splitter(byByte);
        for (std::uint8_t b : input) {
            if (!splitter.feed(b)) {
                byteOk = false;
                break;
            }
        }
        byteOk = splitter.close() && byteOk;
    }

    MemorySink inBlocks;
    inBlocks.fault = fault;
    bool blockOk = true;
    {
        tavrelin::MissionSplitter splitter(inBlocks);
        for (std::size_t at = 0, i = 0; at < input.size(); ++i) {
            const std::size_t n = std::min(blockSizes[i % blockSizes.size()], input.size() - at);
            if (!splitter.feed(std::span(input.data() + at, n))) {
                blockOk = false;
                break;
            }
            at += n;
        }
        blockOk = splitter.close() && blockOk;
    }

    require(byByte.missions == inBlocks.missions && byByte.names == inBlocks.names && byteOk == blockOk);
    require(!byByte.open && !inBlocks.open);
    // Without a fault that struck, every mission is committed; with one, none from it on is.
    const bool struck = fault.mission != 0 && byByte.begun() >= fault.mission;
    require(byteOk == !struck);
    if (struck) {
        require(byByte.missions.size() == fault.mission - 1);
    } else {
        require(byByte.missions.size() == byByte.names.size());
    }
    return 0;
}

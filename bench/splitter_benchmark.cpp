// Splitter throughput, block path against byte path, writing into a scratch directory.
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "files/directory_sink.hpp"
#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace {

// 16 MiB of random bytes cut into 60 missions, like a large resource file.
const std::vector<std::uint8_t>& input() {
    // Built on the first call, which both benchmarks make before their timed loops, then shared;
    // the fixed seed gives the same bytes in every run.
    static const std::vector<std::uint8_t> bytes = [] {
        constexpr std::size_t kSize = 16u << 20;
        constexpr std::size_t kMissions = 60;
        std::vector<std::uint8_t> out(kSize);
        std::mt19937_64 random(3);
        for (auto& b : out) {
            b = static_cast<std::uint8_t>(random() >> 56);
        }
        for (std::size_t m = 0; m < kMissions; ++m) {
            // Marks are placed 16777216 / 60 = 279620 bytes apart, the first at 0 and the last at
            // 59 * 279620 = 16497580, so the last stretch takes the remainder and is 16 bytes
            // longer.
            std::copy(std::begin(tavrelin::kMark), std::end(tavrelin::kMark),
                      out.begin() + static_cast<std::ptrdiff_t>(m * (kSize / kMissions)));
        }
        return out;
    }();
    return bytes;
}

// Clears what an earlier run left, then makes the directory anew. Errors land in ec instead of
// being thrown; the callers check output.open() afterwards.
fs::path scratch() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec) / "tavrelin-splitter-benchmark";
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
}

void BM_BlockPath(benchmark::State& state) {
    const auto& bytes = input();
    const auto blockSize = static_cast<std::size_t>(state.range(0));
    const fs::path dir = scratch();
    tavrelin::OutputDirectory output;
    if (output.open(dir)) {
        state.SkipWithError("no directory");
    }
    for (auto _ : state) {
        // A fresh sink and splitter let each iteration start again at the input's first byte; the
        // file work is timed along with the splitting.
        tavrelin::DirectorySink sink(output);
        tavrelin::MissionSplitter splitter(sink);
        for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
            const std::size_t n = std::min(blockSize, bytes.size() - at);
            if (!splitter.feed(std::span(bytes.data() + at, n))) {
                state.SkipWithError("write failed");
            }
        }
        splitter.close();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    fs::remove_all(dir);
}
// For 16 MiB these sizes mean 4096, 256 and 64 feed() calls per iteration.
BENCHMARK(BM_BlockPath)->Arg(4 << 10)->Arg(64 << 10)->Arg(256 << 10)->Unit(benchmark::kMillisecond);

void BM_BytePath(benchmark::State& state) {
    const auto& bytes = input();
    const fs::path dir = scratch();
    tavrelin::OutputDirectory output;
    if (output.open(dir)) {
        state.SkipWithError("no directory");
    }
    for (auto _ : state) {
        tavrelin::DirectorySink sink(output);
        tavrelin::MissionSplitter splitter(sink);
        // Makes 16777216 feed() calls per iteration from memory, so no stream reading is timed.
        for (std::uint8_t b : bytes) {
            if (!splitter.feed(b)) {
                state.SkipWithError("write failed");
            }
        }
        // Inside the timed loop because the last mission has no later mark to end it.
        splitter.close();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    fs::remove_all(dir);
}
BENCHMARK(BM_BytePath)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

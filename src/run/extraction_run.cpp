// The run: banner, input, output directory, the block-by-block scan, and the closing message.
#include "extraction_run.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <system_error>

#include "banner.hpp"
#include "scenario_file.hpp"
#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

// Large enough that the per-read cost vanishes, small enough to stay in cache. Page
// alignment matters: the kernel's copy into a misaligned buffer runs at a fraction of
// its speed on some processors.
struct alignas(4096) Block {
    std::uint8_t bytes[256 * 1024];
};

}  // namespace

Outcome runExtraction(Console& console) {
    console.write(banner());

    std::ifstream input;
    if (const auto source = findScenarioFile()) {
        input.open(*source, std::ios::in | std::ios::binary);
    }
    if (!input.is_open()) {
        console.write(kInputMissing);
        return Outcome::InputMissing;
    }

    // Neither step is fatal: if MISSIONS cannot be made or used (a file of that name is in
    // the way), the missions are written beside the resource file.
    const fs::path missions{"MISSIONS"};
    std::error_code ec;
    fs::create_directory(missions, ec);
    console.write(kDirectoryReady);
    const bool useMissions = fs::is_directory(missions, ec);
    console.write(kExtracting);

    MissionSplitter splitter(useMissions ? missions : fs::path{});
    const auto block = std::make_unique_for_overwrite<Block>();
    while (input) {
        input.read(reinterpret_cast<char*>(block->bytes), static_cast<std::streamsize>(sizeof block->bytes));
        const auto got = static_cast<std::size_t>(input.gcount());
        if (got != 0 && !splitter.feed(std::span(block->bytes, got))) {
            console.write(kDestinationFailed);
            return Outcome::DestinationFailed;
        }
    }
    if (input.bad()) {
        // The mission being read is incomplete: the splitter goes without close(), so it
        // never reaches its name.
        console.write(kInputUnreadable);
        return Outcome::InputUnreadable;
    }

    if (!splitter.close()) {
        console.write(kDestinationFailed);
        return Outcome::DestinationFailed;
    }
    console.write(kDone);
    return Outcome::Done;
}

}  // namespace tavrelin

// The tool's one run, for every front end: its steps, its texts and its outcome, with no platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "run/words.hpp"
#include "split/byte_source.hpp"
#include "split/mission_sink.hpp"
#include "split/mission_splitter.hpp"

namespace tavrelin {

enum class Outcome { Done, InputMissing, InputUnreadable, DestinationFailed };

constexpr int exitStatus(Outcome outcome) {
    return outcome == Outcome::Done ? 0 : 1;
}

// Where the missions of a finished run went, as a front end finds it, for what is said after
// "Done!".
struct Destination {
    // What the lines call the input and the folder ("scenario.res", "MISSIONS"), and the
    // folder's full path.
    std::string input;
    std::string folder;
    std::string fullPath;
    // The numbers of the mission files in the folder past the last one the run wrote, in
    // order: they did not come from this input.
    std::vector<std::uint64_t> others;
    // Whether the lines reach a screen (a terminal, a console window), not a pipe or a file.
    bool onScreen = false;
};

// A front end finds and opens the input and prepares where the missions go; the run says
// everything there is to say and cuts the input. Its steps, in order:
//   ExtractionRun run(say);          the banner
//   run.inputMissing()               if there is no input: its message, the end
//   run.beginScan()                  once the output directory has been tried
//   run.scan(input, sink)            or feed() for each block, then finish() or inputFailed()
// and destinationFailed() if the missions cannot go anywhere at all.
class ExtractionRun {
public:
    using Say = std::function<void(std::string_view)>;

    // Writes the banner. The lines for standard error are in `language`; what is said
    // through `say` is English in every language.
    explicit ExtractionRun(Say say, Language language = Language::English);

    Language language() const { return language_; }

    Outcome inputMissing();

    // "           \n" and "Extracting in progress... ".
    void beginScan();

    Outcome destinationFailed();

    // Reads `input` to its end, feeding every block to a splitter of its own writing into
    // `sink`, and finishes the run; the sink is not used after it.
    Outcome scan(ByteSource& input, MissionSink& sink);

    // The same, one block at a time: the first feed() starts the splitter on `sink`, which
    // must stay until the run ends. Returns false when the run has failed; its message has
    // been said.
    bool feed(MissionSink& sink, std::span<const std::uint8_t> block);
    // The input ends here: the last mission is completed.
    Outcome finish();
    // The input could not be read on, with `error`: the mission being read goes, unless a
    // whole mark after it has been read, which completes it.
    Outcome inputFailed(std::error_code error = {});

    // The bytes before the first mark, for a front end that shows them, and the number of
    // missions found; known once the run has finished.
    std::uint64_t headerSize() const { return headerSize_; }
    std::uint64_t missions() const { return missions_; }

    // The lines for standard error once the run is Done, each ending in "\n": on a screen,
    // how many missions were written and where; that there was none, if so; and which
    // mission files in the folder are not this input's.
    std::string afterDone(const Destination& destination) const;

    // What stopped a run that failed while writing the missions or reading the input, in the
    // order it happened: each error, and the mission file it came from (no name for the
    // input). A read that fails while the mission before it is completed, and that mission's
    // commit that fails too, are two.
    const std::vector<Failure>& failures() const { return failures_; }

private:
    bool feed(MissionSplitter& splitter, std::span<const std::uint8_t> block);
    Outcome finish(MissionSplitter* splitter);
    Outcome inputFailed(MissionSplitter* splitter, std::error_code error);

    Say say_;
    Language language_;
    std::vector<Failure> failures_;
    // The splitter of a run fed block by block; scan() keeps its own.
    std::optional<MissionSplitter> splitter_;
    std::uint64_t headerSize_ = 0;
    std::uint64_t missions_ = 0;
};

}  // namespace tavrelin

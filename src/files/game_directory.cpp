// Finds the input, prepares and locks the output directory, and hands both to the run.
#include "files/game_directory.hpp"

#include <filesystem>
#include <string>

#include "files/directory_sink.hpp"
#include "files/input_file.hpp"
#include "files/output_directory.hpp"
#include "files/scenario_file.hpp"

namespace tavrelin {
namespace {

std::string named(const std::filesystem::path& file) {
    const std::u8string name = file.empty() ? u8"." : file.u8string();
    return {name.begin(), name.end()};
}

// "tavrelin: MISSIONS/almap03.alm: Permission denied\n"
std::string reason(const std::filesystem::path& file, std::error_code error) {
    return "tavrelin: " + named(file) + ": " + systemReason(error) + "\n";
}

}  // namespace

Outcome runInGameDirectory(ExtractionRun& run, const ExtractionRun::Say& complain) {
    InputFile input;
    if (!openScenarioFile(input)) {
        return run.inputMissing();
    }
    const std::filesystem::path directory = prepareMissionsDirectory();
    run.beginScan();
    // A second run in the same directory waits here, having written nothing, until the
    // first has ended; then it clears what a killed run may have left.
    OutputDirectory output;
    std::error_code ec = output.open(directory);
    if (!ec) {
        ec = output.lock([&] { complain("tavrelin: waiting for another run in " + named(directory) + "\n"); });
    }
    if (ec) {
        const Outcome outcome = run.destinationFailed();
        complain(reason(directory, ec));
        return outcome;
    }
    output.removeStaleTemporaries();
    DirectorySink sink(output);
    const Outcome outcome = run.scan(input, sink);
    if (const Failure& failure = run.failure(); failure.error) {
        complain(reason(failure.file.empty() ? input.path() : output.pathOf(failure.file), failure.error));
    }
    return outcome;
}

}  // namespace tavrelin

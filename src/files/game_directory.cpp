// Finds the input, prepares and locks the output directory, and hands both to the run.
#include "files/game_directory.hpp"

#include <filesystem>
#include <string>
#include <utility>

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

Outcome runInGameDirectory(ExtractionRun& run, const ExtractionRun::Say& complain, bool errorsOnScreen) {
    InputFile input;
    std::filesystem::path refused;
    if (const std::error_code ec = openScenarioFile(input, refused)) {
        const Outcome outcome = run.inputMissing();
        if (!refused.empty()) {
            complain(reason(refused, ec));
        } else {
            // The most common mistake: the tool started where it was unpacked or downloaded.
            std::error_code unknown;
            complain("tavrelin: no scenario.res in " + named(std::filesystem::current_path(unknown)) + "\n" +
                     "tavrelin: run this tool from the game's directory, the one with scenario.res\n");
        }
        return outcome;
    }
    std::error_code missionsError;
    const std::filesystem::path directory = prepareMissionsDirectory(missionsError);
    run.beginScan();
    // MISSIONS that cannot be made is said only when the missions then cannot be written: a
    // file named MISSIONS in the way sends them beside scenario.res, and that works.
    const auto failed = [&](const std::filesystem::path& file, std::error_code ec) {
        if (missionsError) {
            complain(reason("MISSIONS", std::exchange(missionsError, {})));
        }
        complain(reason(file, ec));
    };
    // A second run in the same directory waits here, having written nothing, until the
    // first has ended; then it clears what a killed run may have left.
    OutputDirectory output;
    std::filesystem::path refusedOutput = directory;
    std::error_code ec = output.open(directory);
    if (!ec) {
        refusedOutput = output.pathOf(OutputDirectory::kLockName);
        ec = output.lock([&] { complain("tavrelin: waiting for another run in " + named(directory) + "\n"); });
    }
    if (ec) {
        const Outcome outcome = run.destinationFailed();
        failed(refusedOutput, ec);
        return outcome;
    }
    if (output.unkept() != OutputDirectory::Unkept::No) {
        complain((output.unkept() == OutputDirectory::Unkept::Refused
                      ? reason(refusedOutput, output.lockRefusal())
                      : "tavrelin: " + named(refusedOutput) + ": never stays the file that was locked\n") +
                 "tavrelin: runs in " + named(directory) + " at the same time are not kept apart\n");
    }
    output.removeStaleTemporaries();
    DirectorySink sink(output);
    const Outcome outcome = run.scan(input, sink);
    for (const Failure& failure : run.failures()) {
        if (failure.file.empty()) {
            complain(reason(input.path(), failure.error));
        } else {
            // A mission that could not be begun is named by the temporary file it could not make.
            const std::string& file = sink.refusedName().empty() ? failure.file : sink.refusedName();
            failed(output.pathOf(file), failure.error);
        }
    }
    if (outcome == Outcome::Done) {
        Destination destination;
        destination.input = named(input.path());
        std::error_code unknown;
        const std::filesystem::path here = std::filesystem::current_path(unknown);
        const std::filesystem::path full = unknown ? directory : directory.empty() ? here : here / directory;
        destination.fullPath = named(full);
        destination.folder = directory.empty() ? destination.fullPath : named(directory);
        destination.others = output.missionsAfter(run.missions());
        destination.onScreen = errorsOnScreen;
        if (const std::string lines = run.afterDone(destination); !lines.empty()) {
            complain(lines);
        }
    }
    return outcome;
}

}  // namespace tavrelin

// Finds the input, prepares and locks the output directory, and hands both to the run.
#include "files/game_directory.hpp"

#include "files/directory_sink.hpp"
#include "files/input_file.hpp"
#include "files/interrupt.hpp"
#include "files/output_directory.hpp"
#include "files/scenario_file.hpp"

namespace tavrelin {

Outcome runInGameDirectory(ExtractionRun& run) {
    InputFile input;
    if (!openScenarioFile(input)) {
        return run.inputMissing();
    }
    interrupt::install();
    const std::filesystem::path output = prepareMissionsDirectory();
    run.beginScan();
    // A second run in the same directory waits here, having written nothing, until the
    // first has ended; then it clears what a killed run may have left.
    DirectoryLock lock;
    if (lock.acquire(output)) {
        return run.destinationFailed();
    }
    removeStaleTemporaries(output);
    DirectorySink sink(output);
    return run.scan(input, sink);
}

}  // namespace tavrelin

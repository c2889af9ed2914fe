// The console tool's whole run in the game directory: the file system around the run's steps.
#pragma once

#include "run/extraction_run.hpp"

namespace tavrelin {

// Takes `run` through its steps in the current directory: scenario.res in, MISSIONS out.
// `complain` gets the lines for standard error, each ending in "\n", in the run's language:
// why a run failed, with the file's name and the system's reason in the system's words, that
// it waits for another run, and what a run that is Done leaves in MISSIONS; how many
// missions it wrote, and where, only when `errorsOnScreen`.
Outcome runInGameDirectory(ExtractionRun& run, const ExtractionRun::Say& complain, bool errorsOnScreen);

}  // namespace tavrelin

// The console tool's run in the game directory: the file system around the run's steps.
#pragma once

#include "run/extraction_run.hpp"

namespace tavrelin {

// Takes `run` through its steps in the current directory: scenario.res in, MISSIONS out.
Outcome runInGameDirectory(ExtractionRun& run);

}  // namespace tavrelin

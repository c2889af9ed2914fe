// The tool's one run, from the banner to the outcome, and the exit status of each outcome.
#pragma once

#include "console.hpp"

namespace tavrelin {

enum class Outcome { Done, InputMissing, InputUnreadable, DestinationFailed };

// Works in the current directory: reads the resource file there and writes its missions
// into MISSIONS. Every message goes to `console`.
Outcome runExtraction(Console& console);

constexpr int exitStatus(Outcome outcome) {
    return outcome == Outcome::Done ? 0 : 1;
}

}  // namespace tavrelin

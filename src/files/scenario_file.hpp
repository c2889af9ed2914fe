// Finding and opening the game's resource file in the current directory.
#pragma once

#include "files/input_file.hpp"

namespace tavrelin {

// Opens "scenario.res" itself if it is a regular file that can be opened; otherwise the
// first, in byte order, of the regular files whose names match it ignoring ASCII case that
// can be opened (CD copies are often "SCENARIO.RES"). A link to a regular file counts as
// one. False if there is none.
bool openScenarioFile(InputFile& input);

}  // namespace tavrelin

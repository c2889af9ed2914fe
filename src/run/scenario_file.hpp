// Finding the game's resource file in the current directory.
#pragma once

#include <filesystem>
#include <optional>

namespace tavrelin {

// "scenario.res" itself if it is a regular file; otherwise the first, in byte order, of the
// regular files whose names match it ignoring ASCII case (CD copies are often
// "SCENARIO.RES"). A link to a regular file counts as one; nothing else is returned.
std::optional<std::filesystem::path> findScenarioFile();

}  // namespace tavrelin

// Finding the game's resource file in the current directory.
#pragma once

#include <filesystem>
#include <optional>

namespace tavrelin {

// "scenario.res" itself if the directory has an entry of that name; otherwise the first,
// in byte order, of the entries that match it ignoring ASCII case (CD copies are often
// "SCENARIO.RES"). Only a regular file, or a link to one, is returned.
std::optional<std::filesystem::path> findScenarioFile();

}  // namespace tavrelin

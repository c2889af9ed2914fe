// Finding and opening the game's resource file in the current directory.
#pragma once

#include <filesystem>
#include <system_error>

#include "files/input_file.hpp"

namespace tavrelin {

// Opens "scenario.res" itself if it is a regular file that can be opened; otherwise the
// first, in byte order, of the regular files whose names match it ignoring ASCII case that
// can be opened (CD copies are often "SCENARIO.RES"). A link to a regular file counts as
// one. Otherwise returns why the first of them that was found could not be opened, with its
// name in `refused`; with no such entry at all, no name and FileError::DirectoryGone,
// FileError::InsideZip or no_such_file_or_directory.
std::error_code openScenarioFile(InputFile& input, std::filesystem::path& refused);

}  // namespace tavrelin

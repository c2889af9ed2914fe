// Windows: what OutputDirectory and MissionFile keep for this platform alone, as private members.
#pragma once

#include <cstdint>

namespace tavrelin {

// The folder is reached by its path each time: nothing is held open for it but the lock.
struct OutputDirectoryState {};

// A mission file as MissionFile::create() made it: its identity (FileIdentity's parts, kept
// here without windows.h), taken as it was made.
struct MissionFileState {
    std::uint32_t volume = 0;
    std::uint32_t indexHigh = 0;
    std::uint32_t indexLow = 0;
};

}  // namespace tavrelin

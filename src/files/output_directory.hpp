// The directory the missions go into: MISSIONS where it can be, held by one run at a time.
#pragma once

#include <filesystem>
#include <system_error>

#include "files/native_handle.hpp"

namespace tavrelin {

// Creates "MISSIONS" in the current directory if need be and returns it; returns the empty
// path (the current directory) when no directory of that name can be had, as when a file
// named MISSIONS is in the way.
std::filesystem::path prepareMissionsDirectory();

// An exclusive hold on a directory, among runs of this tool: flock on the directory itself
// on POSIX, a lock file opened without sharing and deleted on close on Windows. The system
// lets go when the process ends, however it ends, so no lock is ever left behind.
class DirectoryLock {
public:
    // Waits while another run holds `directory`, then holds it until the object goes.
    std::error_code acquire(const std::filesystem::path& directory);

private:
    NativeHandle lock_;
};

// Removes every ".almapNN.alm.part" in `directory`: unfinished missions of a run that was
// killed outright. Only the holder of the directory's lock may call it. Links are removed,
// never followed.
void removeStaleTemporaries(const std::filesystem::path& directory);

}  // namespace tavrelin

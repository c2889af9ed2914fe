// An interrupted run removes its unfinished mission file and ends as the interruption would end it.
#pragma once

#include <filesystem>

namespace tavrelin::interrupt {

// From here on, SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and closing the
// console window) remove the file being watched, then end the process by the same signal,
// so a shell sees 130, 143 and so on. SIGXFSZ is ignored: a file-size limit shows as a
// write that fails.
void install();

// The file to remove if the run is interrupted now, and the end of that watch. The path is
// copied here, outside the signal handler, which may only make async-signal-safe calls.
void watch(const std::filesystem::path& path);
void unwatch();

}  // namespace tavrelin::interrupt

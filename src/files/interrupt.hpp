// The tool's signal policy, and an interrupted run that removes its unfinished mission file.
#pragma once

#include <filesystem>

namespace tavrelin::interrupt {

// Set once, first thing. Every signal that would end the process, SIGINT, SIGTERM, SIGHUP,
// SIGUSR1, SIGALRM, SIGXCPU (`ulimit -t`) and the rest (on Windows: Ctrl-C, Ctrl-Break and
// closing the console window), removes the file being watched, then ends the process by the
// same signal, so a shell sees 130, 143 and so on; a signal the caller ignored (nohup, a
// script's `&`) stays ignored. SIGPIPE is ignored, so a reader that goes away does not end
// the run, and SIGXFSZ too: a file-size limit shows as a write that fails.
void install();

// The file to remove if the run is interrupted now, and the end of that watch. The name is
// copied here, outside the handler, which may only make async-signal-safe calls. On POSIX
// it is a name in the open directory `directory`, watched again with `held`, a descriptor
// of the file, once it has been made; on Windows a path, watched once the file is made,
// with its handle `held`. The handler removes the name only while it is still that file.
#ifdef _WIN32
void watch(const std::filesystem::path& path, void* held);
#else
void watch(int directory, const char* name, int held = -1);
#endif
void unwatch();

#ifndef _WIN32
// The directory's lock file, `name` in the open directory `directory`, removed as well if
// the run is interrupted while it holds the lock; `name` must last. On Windows the lock file
// goes with the process.
void watchLock(int directory, const char* name);
void unwatchLock();
#endif

// Keeps the control handler out while it lives: held around creating, renaming and removing
// the watched file. Windows runs its console control handler on a thread of its own, which
// waits for this lock before it looks, so it never misses a file created or keeps one renamed
// just after it looked. On POSIX a handler interrupts the run's own thread and there is
// nothing to wait for.
class HandlerLock {
public:
    HandlerLock();
    // Not trivial on Windows, where it lets the handler in again.
    ~HandlerLock();  // NOLINT(performance-trivially-destructible)
    HandlerLock(const HandlerLock&) = delete;
    HandlerLock& operator=(const HandlerLock&) = delete;
};

}  // namespace tavrelin::interrupt

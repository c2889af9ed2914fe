// The tool's signal policy, and an interrupted run that removes its unfinished mission file.
#pragma once

namespace tavrelin::interrupt {

// Set once, first thing. Every signal that would end the process, SIGINT, SIGTERM, SIGHUP,
// SIGUSR1, SIGALRM, SIGXCPU (`ulimit -t`) and the rest (on Windows: Ctrl-C, Ctrl-Break and
// closing the console window), removes the file being watched, then ends the process by the
// same signal, so a shell sees 130, 143 and so on; a signal the caller ignored (nohup, a
// script's `&`) stays ignored. SIGPIPE is ignored, so a reader that goes away does not end
// the run, and SIGXFSZ too: a file-size limit shows as a write that fails.
void install();

// The end of the watch on the file to remove if the run is interrupted now, which each
// platform begins in its own words: interrupt_watch.hpp in files/posix/ and files/win/.
void unwatch();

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

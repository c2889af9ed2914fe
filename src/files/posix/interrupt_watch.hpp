// POSIX: what the interruption's handler is given to remove, beside files/interrupt.hpp.
#pragma once

namespace tavrelin::interrupt {

// The file to remove if the run is interrupted now, until unwatch(): `name` in the open
// directory `directory`, watched again with `held`, a descriptor of the file, once it has
// been made. The name is copied here, outside the handler, which may only make
// async-signal-safe calls; it removes the name only while it is still that file.
void watch(int directory, const char* name, int held = -1);

// The directory's lock file, `name` in the open directory `directory`, removed as well if
// the run is interrupted while it holds the lock; `name` must last. (On Windows the lock
// file goes with the process.)
void watchLock(int directory, const char* name);
void unwatchLock();

}  // namespace tavrelin::interrupt

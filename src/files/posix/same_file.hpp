// POSIX: whether a name in a directory is still the file that a descriptor holds.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

namespace tavrelin {

// Whether `name` in `directory` is the file of `device` and `inode`: the name itself, never
// what a link there leads to. The file must be held open, or its inode could be another's.
inline bool namesFile(int directory, const char* name, dev_t device, ino_t inode) {
    struct stat named {};
    return ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == device &&
           named.st_ino == inode;
}

// The same for the file `held` has open. fstat and fstatat only, which a signal handler may
// call.
inline bool namesHeldFile(int directory, const char* name, int held) {
    struct stat file {};
    return ::fstat(held, &file) == 0 && namesFile(directory, name, file.st_dev, file.st_ino);
}

}  // namespace tavrelin

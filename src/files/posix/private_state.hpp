// POSIX: what OutputDirectory and MissionFile keep for this platform alone, as private members.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "files/native_handle.hpp"

namespace tavrelin {

// The directory as OutputDirectory::open() found it; every file is made relative to it.
struct OutputDirectoryState {
    // The directory itself.
    NativeHandle directory;
    // What a file made in it gets: the directory's group if it is set-group-ID, else the
    // process's; and the bits the umask takes from the mode asked for, as they were when
    // the directory was opened (the umask can only be read by setting it).
    gid_t groupOfNewFiles = 0;
    mode_t creationMask = 0;
    // Whether a file made in it may be given an access ACL and other bits than the umask
    // leaves, by a default ACL on the directory; true where that cannot be told.
    bool mayGiveAcl = true;
    // Whether another user may make, rename or remove entries in it: it is not this user's,
    // or its group or others may write it (which a named ACL entry's write needs, through
    // the mask). Only then can another hand swap something in at a name the run made.
    bool othersMayWrite = true;
    // The directory's owner, group and permission bits.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    // The mission files the sweep found, once it has listed the directory.
    std::optional<std::vector<std::uint64_t>> missionsFound;
};

// A mission file as MissionFile::create() made it.
struct MissionFileState {
    // A regular file stood at the final name when the mission began, and whether it was
    // this user's with its owner's write bit, which no ACL takes away.
    bool replacing = false;
    bool ownWritable = false;
    // The file's identity, taken as it was made.
    dev_t device = 0;
    ino_t inode = 0;
};

}  // namespace tavrelin

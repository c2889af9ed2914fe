// MissionFile: one mission written under a temporary name beside its own, then renamed onto it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "files/native_handle.hpp"
#include "files/output_directory.hpp"

namespace tavrelin {

// A mission file is never written in place. Its bytes go into a new file of its own,
// ".almapNN.alm.part" beside the final name (or a name of the run's own, see
// temporary_name.hpp), created so that it can never be an existing file, a link or a FIFO;
// every write and the close are checked; only then is it renamed onto "almapNN.alm". A link
// at that name is replaced, not followed, a hard-linked copy elsewhere keeps its bytes, and
// no reader ever sees half a mission under the final name. Where another user may write in
// the directory (always on Windows), the file is held open until the commit is over, the
// temporary name is renamed or removed only while it is still that file, and the final name
// is checked to be it after the rename: such a user can swap a link in at the temporary
// name, and a rename or delete by that name would then move or delete what the link leads
// to (under Wine) or put the link in place. On POSIX a file under a name of the run's own
// is held with flock until it is renamed, so that a later run can tell it from a killed
// run's leftover (OutputDirectory::removeStaleTemporaries). A file at the final name that
// the user may not write (read-only) is not replaced: the commit fails. A file that is
// replaced hands on what writing over it would have kept, as cp does: on POSIX its
// permission bits, its access ACL or its having none, and its owner and group as far as
// this user may give them; on Windows its hidden, system and not-indexed attributes. A file
// that is not committed is removed, at the latest when the object goes, and if the run is
// interrupted, by the interruption's handler.
class MissionFile {
public:
    MissionFile() = default;
    ~MissionFile();
    MissionFile(const MissionFile&) = delete;
    MissionFile& operator=(const MissionFile&) = delete;

    // Starts the file that will become `name` in `directory`, which must outlive it. A
    // temporary name that is taken is left as it is, and a name of the run's own is taken
    // instead; so is one from the start when the directory is not locked. A directory that
    // takes no new file gives refusedByFolder()'s error.
    std::error_code create(const OutputDirectory& directory, const std::string& name);

    std::error_code write(const std::uint8_t* data, std::size_t size);

    // Writes out what is buffered, closes the file and renames it onto its final name.
    // On failure the temporary file is removed. A mission the player made read-only, or a
    // directory at the name, gives FileError::ReadOnlyMission or DirectoryAtMission; a
    // temporary name that is no longer this file, or a final name that is not it after the
    // rename, FileError::MissionSwapped.
    std::error_code commit();

    // Closes and removes the temporary file, if there is one.
    void discard();

private:
    // Creates temporary_; `taken` tells a name that something already stands at, or that a
    // sweep took as soon as it was made.
    std::error_code createTemporary(bool& taken);
    std::error_code writeOut(const std::uint8_t* data, std::size_t size);
    // Closes file_, reporting what could not be written out; the file stays held, by
    // holder_, until the commit is over, whose close is checked too (on Windows it is
    // file_'s own handle, and the only close).
    std::error_code closeFile();
    std::error_code replaceFinal();
    void removeTemporary();

    const OutputDirectory* directory_ = nullptr;
    std::string name_;
    std::string temporary_;
    // temporary_ is a name of the run's own, which on POSIX the file's lock keeps from
    // another run's sweep.
    bool own_ = false;
    // The file, held to the end of the commit so that its identity, by which the names are
    // checked, can be no other file's: on POSIX a second descriptor from its creation on,
    // which also keeps the lock of a name of the run's own through the rename; on Windows
    // file_'s handle, taken over at the close.
    NativeHandle holder_;
    // What the platform keeps of the file: its identity, and on POSIX what it replaces
    // (files/posix/private_state.hpp, files/win/private_state.hpp).
    MissionFileState state_;
    NativeHandle file_;
    // Collects small writes (the byte-at-a-time path) into one system call.
    std::vector<std::uint8_t> buffer_;
};

}  // namespace tavrelin

// Why a file could not be had, where the system's reason alone would send a player the wrong way.
#pragma once

#include <filesystem>
#include <system_error>
#include <type_traits>

namespace tavrelin {

// Causes the file layer finds out for itself; the run's lines word them
// (game_directory.cpp). Each is an error_code of fileErrorCategory().
enum class FileError {
    // The game's folder is under Program Files, where Windows lets no program that is not
    // run as administrator write.
    UnderProgramFiles = 1,
    // A mission file the player made read-only, which the run keeps.
    ReadOnlyMission,
    // A directory stands at a mission's name.
    DirectoryAtMission,
    // What stands at the name of scenario.res, if not a regular file: the thing itself, or a
    // link to it (notAFile()).
    InputIsDirectory,
    InputIsFifo,
    InputIsSocket,
    InputIsDevice,
    InputIsOther,
    InputLinksToDirectory,
    InputLinksToFifo,
    InputLinksToSocket,
    InputLinksToDevice,
    InputLinksToOther,
    InputLinksToNothing,
    // No scenario.res, in a folder inside a ZIP (Explorer's "Temp1_tavrelin-1.1.zip").
    InsideZip,
    // No scenario.res, in a current directory that has been deleted.
    DirectoryGone,
    // The lock file has other names too (a hard link, to scenario.res say): no lock.
    LockHasOtherNames,
    // Something else stood at a mission's temporary name when it was to be renamed or after,
    // at its own name: swapped in by another program while the mission was written.
    MissionSwapped,
    // Under Wine, a link made on the host at a mission's name that Wine will not replace
    // without acting on what it leads to.
    LinkAtMission,
};

const std::error_category& fileErrorCategory();

// What a platform's InputFile finds at the input's name instead of a regular file.
enum class InputKind { Directory, Fifo, Socket, Device, Other };

// The FileError for `kind` standing at the name itself, or reached through a link there.
FileError notAFile(InputKind kind, bool link);

inline std::error_code make_error_code(FileError error) {
    return {static_cast<int>(error), fileErrorCategory()};
}

// The system's `error` when the folder that a file was to be made in is the cause (it is
// read-only, full, or this user may not write in it): the line names the folder, not the
// hidden file it could not make. Its value is the system's, and so are its words.
const std::error_category& folderCategory();

inline std::error_code folderError(std::error_code error) {
    return error.category() == std::system_category() ? std::error_code{error.value(), folderCategory()} : error;
}

// Whether `error`, a folderError(), says that the folder takes no file at all (a read-only
// disk or folder, one this user may not write), not that it is full.
bool isReadOnlyFolder(std::error_code error);

// What the system's `error` at making a new entry in `folder` says: FileError::UnderProgramFiles
// for a refusal there on Windows, folderError() when the folder is the cause (read-only, full,
// not to be written by this user), else `error` itself. Only for an entry that did not exist.
std::error_code refusedByFolder(const std::filesystem::path& folder, std::error_code error);

}  // namespace tavrelin

template <>
struct std::is_error_code_enum<tavrelin::FileError> : std::true_type {};

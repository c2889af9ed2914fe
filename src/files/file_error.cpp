// The file layer's own causes and the folder's, as error categories beside the system's: what both platforms share.
#include "files/file_error.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace tavrelin {
namespace {

// The input's kinds, each once: at the name itself and through a link.
struct KindErrors {
    InputKind kind;
    FileError itself;
    FileError link;
};
// Other stays last: notAFile() takes the last row for a kind that no row lists.
constexpr KindErrors kKindErrors[] = {
    {InputKind::Directory, FileError::InputIsDirectory, FileError::InputLinksToDirectory},
    {InputKind::Fifo, FileError::InputIsFifo, FileError::InputLinksToFifo},
    {InputKind::Socket, FileError::InputIsSocket, FileError::InputLinksToSocket},
    {InputKind::Device, FileError::InputIsDevice, FileError::InputLinksToDevice},
    {InputKind::Other, FileError::InputIsOther, FileError::InputLinksToOther},
};

// The words a developer sees; a player's come from the run's lines (game_directory.cpp).
struct Words {
    FileError error;
    std::string_view words;
};
// A FileError without a row here still works as an error code, but its message() is "unknown".
constexpr Words kWords[] = {
    {FileError::UnderProgramFiles, "under Program Files"},
    {FileError::ReadOnlyMission, "read-only mission"},
    {FileError::DirectoryAtMission, "directory at a mission's name"},
    {FileError::InputIsDirectory, "input is a directory"},
    {FileError::InputIsFifo, "input is a FIFO"},
    {FileError::InputIsSocket, "input is a socket"},
    {FileError::InputIsDevice, "input is a device"},
    {FileError::InputIsOther, "input is no regular file"},
    {FileError::InputLinksToDirectory, "input links to a directory"},
    {FileError::InputLinksToFifo, "input links to a FIFO"},
    {FileError::InputLinksToSocket, "input links to a socket"},
    {FileError::InputLinksToDevice, "input links to a device"},
    {FileError::InputLinksToOther, "input links to no regular file"},
    {FileError::InputLinksToNothing, "input is a dangling link"},
    {FileError::InsideZip, "inside a ZIP"},
    {FileError::DirectoryGone, "current directory deleted"},
    {FileError::LockHasOtherNames, "lock file with other names"},
    {FileError::MissionSwapped, "mission file swapped while written"},
    {FileError::LinkAtMission, "link at a mission's name"},
};

class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tavrelin files"; }
    std::string message(int value) const override {
        // The cast is defined for every int, since FileError's underlying type is int; 0, which no
        // enumerator uses, finds no row.
        const auto* const found =
            std::ranges::find(kWords, static_cast<FileError>(value), [](const Words& w) { return w.error; });
        return found != std::end(kWords) ? std::string(found->words) : "unknown";
    }
};

// Carries the system's error numbers under a second identity, so that folderIsTheCause() can tell
// a refusal by the folder from the same number met at a file. The text is the system's in both
// cases.
class FolderCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tavrelin folder"; }
    std::string message(int value) const override { return std::system_category().message(value); }
    // Without this override the base class would pair the value with this category, and
    // comparisons with std::errc would fail. On Linux, for instance, 28 (ENOSPC) from
    // folderError() still equals std::errc::no_space_on_device.
    std::error_condition default_error_condition(int value) const noexcept override {
        return std::system_category().default_error_condition(value);
    }
};

}  // namespace

const std::error_category& fileErrorCategory() {
    // Error categories compare by address, so every code must refer to this one object; it is
    // built at the first call.
    static const FileErrorCategory category;
    return category;
}

// Picks the row by kind, then the column by `link`: Fifo with `link` true gives InputLinksToFifo,
// with false InputIsFifo.
FileError notAFile(InputKind kind, bool link) {
    const auto* const found = std::ranges::find(kKindErrors, kind, [](const KindErrors& k) { return k.kind; });
    const KindErrors& errors = found != std::end(kKindErrors) ? *found : kKindErrors[std::size(kKindErrors) - 1];
    return link ? errors.link : errors.itself;
}

const std::error_category& folderCategory() {
    // One object for the whole program, because folderIsTheCause() compares a code's category with
    // it by address.
    static const FolderCategory category;
    return category;
}

}  // namespace tavrelin

// The file layer's own causes and the folder's, as error categories beside the system's: what both platforms share.
#include "files/file_error.hpp"

#include <string>

namespace tavrelin {
namespace {

// The words a developer sees; a player's come from the run's lines.
class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tavrelin files"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
        case FileError::UnderProgramFiles:
            return "under Program Files";
        case FileError::ReadOnlyMission:
            return "read-only mission";
        case FileError::DirectoryAtMission:
            return "directory at a mission's name";
        case FileError::InputIsDirectory:
        case FileError::InputLinksToDirectory:
            return "input is a directory";
        case FileError::InputIsFifo:
        case FileError::InputLinksToFifo:
            return "input is a FIFO";
        case FileError::InputIsDevice:
        case FileError::InputLinksToDevice:
            return "input is a device";
        case FileError::InputIsOther:
        case FileError::InputLinksToOther:
            return "input is no regular file";
        case FileError::InputLinksToNothing:
            return "input is a dangling link";
        case FileError::InsideZip:
            return "inside a ZIP";
        case FileError::DirectoryGone:
            return "current directory deleted";
        }
        return "unknown";
    }
};

class FolderCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "tavrelin folder"; }
    std::string message(int value) const override { return std::system_category().message(value); }
    std::error_condition default_error_condition(int value) const noexcept override {
        return std::system_category().default_error_condition(value);
    }
};

}  // namespace

const std::error_category& fileErrorCategory() {
    static const FileErrorCategory category;
    return category;
}

const std::error_category& folderCategory() {
    static const FolderCategory category;
    return category;
}

}  // namespace tavrelin

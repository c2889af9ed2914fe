// POSIX: which refusals to make a new entry are the folder's, and which of them no free space mends.
#include "files/file_error.hpp"

#include <cerrno>

namespace tavrelin {

std::error_code refusedByFolder(const std::filesystem::path& /*folder*/, std::error_code error) {
    if (error.category() != std::system_category()) {
        return error;
    }
    switch (error.value()) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
        return folderError(error);
    default:
        return error;
    }
}

bool isReadOnlyFolder(std::error_code error) {
    if (error.category() != folderCategory()) {
        return false;
    }
    switch (error.value()) {
    case EACCES:
    case EPERM:
    case EROFS:
        return true;
    default:
        return false;
    }
}

}  // namespace tavrelin

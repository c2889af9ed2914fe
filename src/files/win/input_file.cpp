// Windows: reading the resource file.
#include "files/input_file.hpp"

#include <windows.h>

#include "files/file_error.hpp"

namespace tavrelin {
namespace {

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack.
constexpr DWORD kNoSuchDevice = 433;

}  // namespace

std::error_code InputFile::open(const std::filesystem::path& path) {
    path_ = path;
    // Others may read and write the file meanwhile, as they may when a stream has it open.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const std::error_code ec = handle == INVALID_HANDLE_VALUE ? lastSystemError() : std::error_code{};
    file_.reset(handle != INVALID_HANDLE_VALUE ? handle : NativeHandle::kNone);
    // A link's target is what CreateFileW opened; the link itself has the reparse point. The
    // open's error is taken first: a failing look at the attributes sets one of its own.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!file_.isOpen()) {
        // A directory refuses access to CreateFileW without backup semantics.
        if (ec.value() == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return notAFile(InputKind::Directory, link);
        }
        if (isNothingThere(ec) && link) {
            return FileError::InputLinksToNothing;
        }
        // Wine opens no host socket, and says so as the error of a device that is not there.
        if (ec.value() == static_cast<int>(kNoSuchDevice)) {
            return notAFile(InputKind::Other, link);
        }
        return ec;
    }
    // Under Wine a FIFO is a pipe and a device a character device.
    if (const DWORD type = GetFileType(file_.get()); type != FILE_TYPE_DISK) {
        file_.reset(NativeHandle::kNone);
        return notAFile(type == FILE_TYPE_PIPE   ? InputKind::Fifo
                        : type == FILE_TYPE_CHAR ? InputKind::Device
                                                 : InputKind::Other,
                        link);
    }
    return {};
}

bool isNothingThere(std::error_code error) {
    return error.category() == std::system_category() &&
           (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND);
}

std::size_t InputFile::read(std::span<std::uint8_t> into, std::error_code& error) {
    const DWORD size = into.size() < (DWORD{1} << 30) ? static_cast<DWORD>(into.size()) : (DWORD{1} << 30);
    DWORD got = 0;
    if (ReadFile(file_.get(), into.data(), size, &got, nullptr) == 0) {
        error = lastSystemError();
    }
    return got;
}

}  // namespace tavrelin

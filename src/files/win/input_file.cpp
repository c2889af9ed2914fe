// Windows: reading the resource file.
#include "files/input_file.hpp"

#include <windows.h>

namespace tavrelin {

std::error_code InputFile::open(const std::filesystem::path& path) {
    path_ = path;
    // Others may read and write the file meanwhile, as they may when a stream has it open.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    file_.reset(handle != INVALID_HANDLE_VALUE ? handle : NativeHandle::kNone);
    if (!file_.isOpen()) {
        return lastSystemError();
    }
    if (GetFileType(file_.get()) != FILE_TYPE_DISK) {
        file_.reset(NativeHandle::kNone);
        return std::make_error_code(std::errc::invalid_argument);
    }
    return {};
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

// Reading the resource file on POSIX and on Windows.
#include "files/input_file.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tavrelin {

InputFile::~InputFile() {
#ifdef _WIN32
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
#else
    if (fd_ >= 0) {
        ::close(fd_);
    }
#endif
}

bool InputFile::isOpen() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

std::error_code InputFile::open(const std::filesystem::path& path) {
#ifdef _WIN32
    // Others may read and write the file meanwhile, as they may when a stream has it open.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {static_cast<int>(GetLastError()), std::system_category()};
    }
    handle_ = handle;
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        return {errno, std::system_category()};
    }
#endif
    return {};
}

std::size_t InputFile::read(std::span<std::uint8_t> into, std::error_code& error) {
#ifdef _WIN32
    const DWORD size = into.size() < (DWORD{1} << 30) ? static_cast<DWORD>(into.size()) : (DWORD{1} << 30);
    DWORD got = 0;
    if (ReadFile(handle_, into.data(), size, &got, nullptr) == 0) {
        error = {static_cast<int>(GetLastError()), std::system_category()};
    }
    return got;
#else
    for (;;) {
        const ssize_t got = ::read(fd_, into.data(), into.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            error = {errno, std::system_category()};
            return 0;
        }
    }
#endif
}

}  // namespace tavrelin

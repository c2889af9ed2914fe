// Reading the resource file on POSIX and on Windows.
#include "files/input_file.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrelin {

std::error_code InputFile::open(const std::filesystem::path& path) {
    path_ = path;
#ifdef _WIN32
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
#else
    // Opened without blocking and checked on the descriptor itself, so that nothing swapped
    // in after a look at the name (a FIFO with no writer, a terminal) can hold the run.
    file_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file_.isOpen()) {
        return lastSystemError();
    }
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) {
        const std::error_code ec = lastSystemError();
        file_.reset(NativeHandle::kNone);
        return ec;
    }
    if (!S_ISREG(status.st_mode)) {
        file_.reset(NativeHandle::kNone);
        return std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
    }
    const int flags = ::fcntl(file_.get(), F_GETFL);
    if (flags == -1 || ::fcntl(file_.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const std::error_code ec = lastSystemError();
        file_.reset(NativeHandle::kNone);
        return ec;
    }
#endif
    return {};
}

std::size_t InputFile::read(std::span<std::uint8_t> into, std::error_code& error) {
#ifdef _WIN32
    const DWORD size = into.size() < (DWORD{1} << 30) ? static_cast<DWORD>(into.size()) : (DWORD{1} << 30);
    DWORD got = 0;
    if (ReadFile(file_.get(), into.data(), size, &got, nullptr) == 0) {
        error = lastSystemError();
    }
    return got;
#else
    for (;;) {
        const ssize_t got = ::read(file_.get(), into.data(), into.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            error = lastSystemError();
            return 0;
        }
    }
#endif
}

}  // namespace tavrelin

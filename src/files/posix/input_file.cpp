// POSIX: reading the resource file.
#include "files/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrelin {

std::error_code InputFile::open(const std::filesystem::path& path) {
    path_ = path;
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
    return {};
}

std::size_t InputFile::read(std::span<std::uint8_t> into, std::error_code& error) {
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
}

}  // namespace tavrelin

// POSIX: reading the resource file.
#include "files/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.hpp"

namespace tavrelin {

std::error_code InputFile::open(const std::filesystem::path& path) {
    path_ = path;
    // Opened without blocking and checked on the descriptor itself, so that nothing swapped
    // in after a look at the name (a FIFO with no writer, a terminal) can hold the run.
    file_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file_.isOpen()) {
        const std::error_code ec = lastSystemError();
        struct stat entry {};
        if (ec == std::errc::no_such_file_or_directory && ::lstat(path.c_str(), &entry) == 0 &&
            S_ISLNK(entry.st_mode)) {
            return FileError::InputLinksToNothing;
        }
        return ec;
    }
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) {
        const std::error_code ec = lastSystemError();
        file_.reset(NativeHandle::kNone);
        return ec;
    }
    if (!S_ISREG(status.st_mode)) {
        file_.reset(NativeHandle::kNone);
        // What the name itself is, looked at after the open: only the words depend on it.
        struct stat entry {};
        const bool link = ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
        if (S_ISDIR(status.st_mode)) {
            return link ? FileError::InputLinksToDirectory : FileError::InputIsDirectory;
        }
        if (S_ISFIFO(status.st_mode)) {
            return link ? FileError::InputLinksToFifo : FileError::InputIsFifo;
        }
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
            return link ? FileError::InputLinksToDevice : FileError::InputIsDevice;
        }
        return link ? FileError::InputLinksToOther : FileError::InputIsOther;
    }
    const int flags = ::fcntl(file_.get(), F_GETFL);
    if (flags == -1 || ::fcntl(file_.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const std::error_code ec = lastSystemError();
        file_.reset(NativeHandle::kNone);
        return ec;
    }
    return {};
}

bool isNothingThere(std::error_code error) {
    return error == std::errc::no_such_file_or_directory;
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

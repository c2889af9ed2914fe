// POSIX: reading the resource file.
#include "files/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.hpp"

namespace tavrelin {
namespace {

InputKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return InputKind::Directory;
    }
    if (S_ISFIFO(mode)) {
        return InputKind::Fifo;
    }
    if (S_ISSOCK(mode)) {
        return InputKind::Socket;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return InputKind::Device;
    }
    return InputKind::Other;
}

// Whether the name itself is a link, looked at after the open: only the words depend on it.
bool isLink(const std::filesystem::path& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

}  // namespace

std::error_code InputFile::open(const std::filesystem::path& path) {
    path_ = path;
    // Opened without blocking and checked on the descriptor itself, so that nothing swapped
    // in after a look at the name (a FIFO with no writer, a terminal) can hold the run.
    file_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file_.isOpen()) {
        const std::error_code ec = lastSystemError();
        if (ec == std::errc::no_such_file_or_directory && isLink(path)) {
            return FileError::InputLinksToNothing;
        }
        // A socket (or a device with no driver) refuses open(2) with "No such device or
        // address"; what stands there is said instead.
        if (struct stat target{}; ec == std::errc::no_such_device_or_address && ::stat(path.c_str(), &target) == 0 &&
                                  !S_ISREG(target.st_mode)) {
            return notAFile(kindOf(target.st_mode), isLink(path));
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
        return notAFile(kindOf(status.st_mode), isLink(path));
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

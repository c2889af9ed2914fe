// Creating, writing, committing and discarding a mission file, on POSIX and on Windows.
#include "files/mission_file.hpp"

#include <cerrno>

#include "files/brief_refusal.hpp"
#include "files/interrupt.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrelin {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

}  // namespace

MissionFile::~MissionFile() {
    discard();
}

std::string MissionFile::temporaryName(const std::string& name) {
    return "." + name + ".part";
}

std::error_code MissionFile::create(const OutputDirectory& directory, const std::string& name) {
    discard();
    directory_ = &directory;
    name_ = name;
    temporary_ = temporaryName(name);
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    const interrupt::Turn turn;
    // Watched before it exists, so that no moment is left in which an interruption would
    // leave it behind. Exclusive creation: whatever stands at the temporary name, a link
    // included, makes it fail. The run cleared every such entry when it took the lock.
#ifdef _WIN32
    const std::filesystem::path temporary = directory.pathOf(temporary_);
    interrupt::watch(temporary);
    retryBriefRefusals(temporary.c_str(), [&] {
        // Delete sharing lets the file be renamed, or removed on an interruption, while this
        // handle is open.
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        file_.reset(handle != INVALID_HANDLE_VALUE ? handle : NativeHandle::kNone);
        return file_.isOpen();
    });
#else
    interrupt::watch(directory.handle().get(), temporary_.c_str());
    file_.reset(::openat(directory.handle().get(), temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
#endif
    if (file_.isOpen()) {
        return {};
    }
    const std::error_code ec = lastSystemError();
    interrupt::unwatch();
    temporary_.clear();
    return ec;
}

std::error_code MissionFile::write(const std::uint8_t* data, std::size_t size) {
    if (!file_.isOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (buffer_.size() + size > kBufferSize) {
        if (const std::error_code ec = writeOut(buffer_.data(), buffer_.size())) {
            return ec;
        }
        buffer_.clear();
        // A long run goes straight out, with no copy through the buffer.
        if (size >= kBufferSize) {
            return writeOut(data, size);
        }
    }
    buffer_.insert(buffer_.end(), data, data + size);
    return {};
}

// Not const, though only the file changes: writing is what the object is for.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::error_code MissionFile::writeOut(const std::uint8_t* data, std::size_t size) {
    while (size != 0) {
#ifdef _WIN32
        const DWORD chunk = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : (DWORD{1} << 30);
        DWORD written = 0;
        if (WriteFile(file_.get(), data, chunk, &written, nullptr) == 0) {
            return lastSystemError();
        }
#else
        const ssize_t written = ::write(file_.get(), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
#endif
        // A driver that takes nothing and reports no error would otherwise be asked for ever.
        if (written == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// The rename onto the final name, refused when a file there may not be written: a player's
// read-only mission is kept, as an editor would keep it. Root may write any file and is not
// refused. A link there is replaced, never followed.
std::error_code MissionFile::replaceFinal() {
#ifdef _WIN32
    const std::filesystem::path target = directory_->pathOf(name_);
    const std::filesystem::path temporary = directory_->pathOf(temporary_);
    // Wine's MoveFileExW replaces a read-only file, and Windows' refusal of one or of a
    // directory is no reason to wait.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return {ERROR_ACCESS_DENIED, std::system_category()};
    }
    if (!retryBriefRefusals(target.c_str(), [&] {
            return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        })) {
        return lastSystemError();
    }
#else
    const int directory = directory_->handle().get();
    struct stat existing {};
    if (::fstatat(directory, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode) &&
        ::faccessat(directory, name_.c_str(), W_OK, AT_EACCESS) != 0) {
        return lastSystemError();
    }
    if (::renameat(directory, temporary_.c_str(), directory, name_.c_str()) != 0) {
        return lastSystemError();
    }
#endif
    return {};
}

void MissionFile::removeTemporary() {
#ifdef _WIN32
    DeleteFileW(directory_->pathOf(temporary_).c_str());
#else
    ::unlinkat(directory_->handle().get(), temporary_.c_str(), 0);
#endif
}

std::error_code MissionFile::commit() {
    if (!file_.isOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    std::error_code ec = writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (const std::error_code closed = file_.close(); !ec) {
        ec = closed;
    }
    const interrupt::Turn turn;
    if (!ec) {
        ec = replaceFinal();
    }
    if (ec) {
        removeTemporary();
    }
    interrupt::unwatch();
    temporary_.clear();
    return ec;
}

void MissionFile::discard() {
    static_cast<void>(file_.close());
    if (!temporary_.empty()) {
        const interrupt::Turn turn;
        removeTemporary();
        interrupt::unwatch();
        temporary_.clear();
    }
    buffer_.clear();
}

}  // namespace tavrelin

// Creating, writing, committing and discarding a mission file, on POSIX and on Windows.
#include "files/mission_file.hpp"

#include <cerrno>

#include "files/interrupt.hpp"
#include "files/retry_while_held.hpp"
#include "files/temporary_name.hpp"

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

// Names of its own that a run tries before it gives up: each is new, so a second one is
// taken only by a killed run's file whose process had the same id.
constexpr int kOwnNames = 100;

#ifdef _WIN32
// What a player may set on a mission in Explorer, and writing over it would keep. Read-only
// refuses the replacement instead; archive is set on the new file, as a write sets it.
constexpr DWORD kHandedOnAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
#else
// Read, write and execute for owner, group and others; set-id bits are not handed on.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

// What cp keeps when it writes over `existing`: its owner and group as far as this user may
// give them (root any, another user a group they are in), and its permission bits, which
// the file was created with but the umask may have cut. Each call is made only where it
// changes something, since a run may replace thousands of files. Failures leave the new
// file the run's own, as cp's do.
void handOn(int file, const struct stat& existing, const OutputDirectory& directory) {
    static const uid_t user = ::geteuid();
    const bool group = existing.st_gid != directory.groupOfNewFiles();
    if (existing.st_uid != user || group) {
        if (::fchown(file, existing.st_uid, existing.st_gid) != 0 && group) {
            static_cast<void>(::fchown(file, static_cast<uid_t>(-1), existing.st_gid));
        }
    }
    const mode_t mode = existing.st_mode & kPermissionBits;
    if ((mode & directory.creationMask()) != 0) {
        static_cast<void>(::fchmod(file, mode));
    }
}
#endif

}  // namespace

MissionFile::~MissionFile() {
    discard();
}

std::error_code MissionFile::create(const OutputDirectory& directory, const std::string& name) {
    discard();
    directory_ = &directory;
    name_ = name;
    refused_.clear();
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    // Whatever stands at a temporary name (a killed run's file that could not be swept, a
    // directory, a link) is left alone. A run without the lock starts with a name of its
    // own, since the usual one may be another run's file.
    std::error_code ec;
    for (int attempt = 0; attempt < kOwnNames; ++attempt) {
        temporary_ = attempt == 0 && directory.locked() ? temporaryName(name) : ownTemporaryName(name);
        bool taken = false;
        ec = createTemporary(taken);
        if (!ec) {
            return {};
        }
        if (!taken) {
            break;
        }
    }
    refused_ = temporary_;
    temporary_.clear();
    return ec;
}

std::error_code MissionFile::createTemporary(bool& taken) {
    const interrupt::HandlerLock handlerLock;
    // Watched before it exists, so that no moment is left in which an interruption would
    // leave it behind. Exclusive creation: whatever stands at the temporary name, a link
    // included, makes it fail.
#ifdef _WIN32
    const std::filesystem::path temporary = directory_->pathOf(temporary_);
    interrupt::watch(temporary);
    retryWhileHeldBriefly(temporary.c_str(), [&] {
        // Delete sharing lets the file be renamed, or removed on an interruption, while this
        // handle is open.
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        file_.reset(handle != INVALID_HANDLE_VALUE ? handle : NativeHandle::kNone);
        return file_.isOpen();
    });
    if (file_.isOpen()) {
        return {};
    }
    const std::error_code ec = lastSystemError();
    // A directory at the name refuses access rather than saying it exists.
    taken = ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS ||
            (ec.value() == ERROR_ACCESS_DENIED && GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES);
#else
    const int directory = directory_->handle().get();
    // A file that replaces another is born with the old one's permission bits, so that the
    // new bytes of a private mission are never more open than the old ones were.
    struct stat existing {};
    replacing_ = ::fstatat(directory, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = replacing_ ? existing.st_mode & kPermissionBits : 0666;
    interrupt::watch(directory, temporary_.c_str());
    file_.reset(::openat(directory, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file_.isOpen()) {
        if (replacing_) {
            handOn(file_.get(), existing, *directory_);
        }
        return {};
    }
    const std::error_code ec = lastSystemError();
    taken = ec == std::errc::file_exists;
#endif
    interrupt::unwatch();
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
    const bool file = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (file && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return {ERROR_ACCESS_DENIED, std::system_category()};
    }
    // Set on the closed file by its name: the handle's own call is missing before Vista.
    if (file && (attributes & kHandedOnAttributes) != 0) {
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_ARCHIVE | (attributes & kHandedOnAttributes));
    }
    if (!retryWhileHeldBriefly(target.c_str(), [&] {
            return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        })) {
        return lastSystemError();
    }
#else
    // The file at the name when the mission began; one that has gone since is no refusal.
    const int directory = directory_->handle().get();
    if (replacing_ && ::faccessat(directory, name_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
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
    const interrupt::HandlerLock handlerLock;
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
        const interrupt::HandlerLock handlerLock;
        removeTemporary();
        interrupt::unwatch();
        temporary_.clear();
    }
    buffer_.clear();
}

}  // namespace tavrelin

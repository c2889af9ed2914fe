// POSIX: creating, writing, renaming and removing a mission file's temporary.
#include "files/mission_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/interrupt.hpp"

namespace tavrelin {
namespace {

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
}  // namespace

std::error_code MissionFile::createTemporary(bool& taken) {
    const interrupt::HandlerLock handlerLock;
    // Watched before it exists, so that no moment is left in which an interruption would
    // leave it behind. Exclusive creation: whatever stands at the temporary name, a link
    // included, makes it fail.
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
    interrupt::unwatch();
    return ec;
}

// Not const, though only the file changes: writing is what the object is for.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::error_code MissionFile::writeOut(const std::uint8_t* data, std::size_t size) {
    while (size != 0) {
        const ssize_t written = ::write(file_.get(), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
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
    // The file at the name when the mission began; one that has gone since is no refusal.
    const int directory = directory_->handle().get();
    if (replacing_ && ::faccessat(directory, name_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return lastSystemError();
    }
    if (::renameat(directory, temporary_.c_str(), directory, name_.c_str()) != 0) {
        return lastSystemError();
    }
    return {};
}

void MissionFile::removeTemporary() {
    ::unlinkat(directory_->handle().get(), temporary_.c_str(), 0);
}

}  // namespace tavrelin

// POSIX: creating, writing, renaming and removing a mission file's temporary.
#include "files/mission_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/file_error.hpp"
#include "files/interrupt.hpp"
#include "files/posix/interrupt_watch.hpp"
#include "files/posix/same_file.hpp"

namespace tavrelin {
namespace {

// Read, write and execute for owner, group and others; set-id bits are not handed on.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

// Asked once: a run may replace thousands of files.
uid_t thisUser() {
    static const uid_t user = ::geteuid();
    return user;
}

// A file's POSIX access ACL, as the kernel stores it in this attribute: a player's
// setfacl on a mission.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// getxattrat(2), Linux 6.13: one call relative to a directory, which needs no permission on
// the file. The C library has no wrapper yet, and the number is the same on the
// architectures named; elsewhere there is none to try.
#if defined(__linux__) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || defined(__s390x__))
constexpr long kGetxattrat = 464;
#else
constexpr long kGetxattrat = -1;
#endif
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// kAccessAcl of the file `name` in `directory` into `value`, as fgetxattr returns it. Where
// the one call gives no answer of the file's own (its ACL, none, or a size), the ACL is read
// through a descriptor of the file's own: three calls. Reading an ACL needs no permission on
// the file, but opening it does: a mission the player may write but not read is opened for
// writing (never truncated), and one they may do neither with is asked by its name under
// the directory's descriptor in /proc, where /proc is mounted. An older kernel, a sandbox
// that refuses the call, or a kernel that does not take its arguments (EINVAL) is not asked
// again.
ssize_t getAccessAcl(int directory, const char* name, char* value, std::size_t size) {
    static bool atCall = kGetxattrat >= 0;
    if (atCall) {
        XattrArgs args{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
        const long got = ::syscall(kGetxattrat, directory, name, AT_SYMLINK_NOFOLLOW, kAccessAcl, &args, sizeof args);
        if (got >= 0 || errno == ENODATA || errno == ENOTSUP || errno == ERANGE) {
            return static_cast<ssize_t>(got);
        }
        if (errno == ENOSYS || errno == EPERM || errno == EINVAL) {
            atCall = false;
        }
    }
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    NativeHandle file;
    file.reset(::openat(directory, name, O_RDONLY | kFlags));
    if (!file.isOpen() && errno == EACCES) {
        file.reset(::openat(directory, name, O_WRONLY | kFlags));
        if (!file.isOpen()) {
            const std::string path = "/proc/self/fd/" + std::to_string(directory) + "/" + name;
            const ssize_t got = ::lgetxattr(path.c_str(), kAccessAcl, value, size);
            if (got < 0 && errno != ENODATA && errno != ENOTSUP && errno != ERANGE) {
                // No /proc, or no answer there: the reason is the first open's.
                errno = EACCES;
            }
            return got;
        }
    }
    return file.isOpen() ? ::fgetxattr(file.get(), kAccessAcl, value, size) : -1;
}

// The access ACL of the file `name` in `directory`: its bytes, empty when it has none, or
// nothing when it cannot be read.
std::optional<std::vector<char>> accessAcl(int directory, const char* name) {
    // A handful of entries fit; a longer list is asked for its size.
    std::array<char, 256> small{};
    const ssize_t size = getAccessAcl(directory, name, small.data(), small.size());
    if (size >= 0) {
        return std::vector<char>(small.begin(), small.begin() + size);
    }
    if (errno == ENODATA || errno == ENOTSUP) {
        return std::vector<char>{};
    }
    for (ssize_t needed = errno == ERANGE ? getAccessAcl(directory, name, nullptr, 0) : -1; needed >= 0;) {
        std::vector<char> acl(static_cast<std::size_t>(needed));
        needed = getAccessAcl(directory, name, acl.data(), acl.size());
        if (needed >= 0) {
            acl.resize(static_cast<std::size_t>(needed));
            return acl;
        }
        // Grown in between: asked again.
        needed = errno == ERANGE ? getAccessAcl(directory, name, nullptr, 0) : -1;
    }
    return std::nullopt;
}

// What cp keeps when it writes over `existing`: its owner and group as far as this user may
// give them (root any, another user a group they are in), its permission bits, which the
// file was created with but the umask or a default ACL may have cut, and its access ACL,
// `acl`, or its having none, in place of what a default ACL gave the new file. Each call is
// made only where it changes something, since a run may replace thousands of files. Failures
// leave the new file the run's own, as cp's do.
void handOn(int file, const struct stat& existing, const std::optional<std::vector<char>>& acl,
            const OutputDirectory& directory) {
    const uid_t user = thisUser();
    const bool group = existing.st_gid != directory.state().groupOfNewFiles;
    if (existing.st_uid != user || group) {
        if (::fchown(file, existing.st_uid, existing.st_gid) != 0 && group) {
            // Held in a variable, as a fortified build's fchown must be: a cast to void does
            // not quiet its unused-result warning.
            [[maybe_unused]] const int ignored = ::fchown(file, static_cast<uid_t>(-1), existing.st_gid);
        }
    }
    // An ACL sets the permission bits with its entries.
    if (acl && !acl->empty() && ::fsetxattr(file, kAccessAcl, acl->data(), acl->size(), 0) == 0) {
        return;
    }
    const bool inherited = directory.state().mayGiveAcl;
    if (acl && inherited) {
        static_cast<void>(::fremovexattr(file, kAccessAcl));
    }
    const mode_t mode = existing.st_mode & kPermissionBits;
    if (inherited || (mode & directory.state().creationMask) != 0) {
        static_cast<void>(::fchmod(file, mode));
    }
}
// Locks `file`, just made at `name` in `directory`, a name of the run's own; false if another
// run's sweep took it first.
bool holdOwnTemporary(int file, int directory, const char* name) {
    // Another run's sweep removes a run's own temporary only once it holds the file's lock,
    // and only while the name is that file; so the lock is taken at once, and the name looked
    // at after it. A file system without locks leaves the file unheld, and then no sweep
    // removes it either.
    int locked = ::flock(file, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR) {
        locked = ::flock(file, LOCK_EX | LOCK_NB);
    }
    if (locked != 0) {
        return errno != EWOULDBLOCK;
    }
    struct stat held {};
    struct stat named {};
    return ::fstat(file, &held) == 0 && ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::error_code MissionFile::createTemporary(bool& taken) {
    const interrupt::HandlerLock handlerLock;
    // Watched before it exists, so that no moment is left in which an interruption would
    // leave it behind. Exclusive creation: whatever stands at the temporary name, a link
    // included, makes it fail.
    const int directory = directory_->state().directory.get();
    // A file that replaces another is born with the old one's permission bits, so that the
    // new bytes of a private mission are never more open than the old ones were. Under a
    // default ACL those bits would not cut the inherited entries (a user the player took
    // off the old file): the file is born its owner's alone, and handOn() then always sets
    // the old ACL or mode.
    struct stat existing {};
    state_.replacing =
        ::fstatat(directory, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode);
    state_.ownWritable = state_.replacing && existing.st_uid == thisUser() && (existing.st_mode & S_IWUSR) != 0;
    const mode_t mode = !state_.replacing                ? 0666
                        : directory_->state().mayGiveAcl ? existing.st_mode & S_IRWXU
                                                         : existing.st_mode & kPermissionBits;
    const std::optional<std::vector<char>> acl =
        state_.replacing ? accessAcl(directory, name_.c_str()) : std::optional<std::vector<char>>{};
    // A mission whose ACL cannot be read is not replaced: without it the new file could be
    // more open than the old one. The reason is the read's.
    if (state_.replacing && !acl) {
        return lastSystemError();
    }
    interrupt::watch(directory, temporary_.c_str());
    file_.reset(::openat(directory, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file_.isOpen() && own_ && !holdOwnTemporary(file_.get(), directory, temporary_.c_str())) {
        // Not this run's to remove any more: the sweep that took it removes it.
        interrupt::unwatch();
        file_.reset(NativeHandle::kNone);
        taken = true;
        return std::make_error_code(std::errc::file_exists);
    }
    // Where another user may write in the directory, the file is held by a second descriptor
    // and known by its inode, by which every later look at the name tells it, the handler's
    // too. Where only this user may, nothing else can be swapped in at the name and the
    // looks are not paid for: a name of the run's own needs the descriptor for its lock alone.
    if (file_.isOpen() && (own_ || directory_->state().othersMayWrite)) {
        struct stat made {};
        if (::fstat(file_.get(), &made) == 0) {
            state_.device = made.st_dev;
            state_.inode = made.st_ino;
            holder_.reset(::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0));
        }
        if (!holder_.isOpen()) {
            const std::error_code ec = lastSystemError();
            if (namesHeldFile(directory, temporary_.c_str(), file_.get())) {
                ::unlinkat(directory, temporary_.c_str(), 0);
            }
            interrupt::unwatch();
            file_.reset(NativeHandle::kNone);
            return ec;
        }
        interrupt::watch(directory, temporary_.c_str(), holder_.get());
    }
    if (file_.isOpen()) {
        if (state_.replacing) {
            handOn(file_.get(), existing, acl, *directory_);
        }
        return {};
    }
    const std::error_code ec = lastSystemError();
    taken = ec == std::errc::file_exists;
    interrupt::unwatch();
    // A new name that cannot be made: the folder takes no file.
    return taken ? ec : refusedByFolder(directory_->path(), ec);
}

std::error_code MissionFile::closeFile() {
    // The lock goes with the file's last descriptor: holder_ keeps it through the rename,
    // while the close still reports what could not be written.
    return file_.close();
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
    // The player's own writable mission, the usual one, is not asked again: that pays for
    // reading its ACL.
    const int directory = directory_->state().directory.get();
    if (state_.replacing && !state_.ownWritable && ::faccessat(directory, name_.c_str(), W_OK, AT_EACCESS) != 0 &&
        errno != ENOENT) {
        const std::error_code ec = lastSystemError();
        // The user's own file, made read-only: theirs to make writable again.
        struct stat atName {};
        const bool own = ::fstatat(directory, name_.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(atName.st_mode) && atName.st_uid == ::geteuid();
        return ec == std::errc::permission_denied && own ? FileError::ReadOnlyMission : ec;
    }
    // Renamed only while the name is still this file, and the mission's name must be it
    // after: what was swapped in at the temporary name in between (a link, another file) is
    // put in place by the rename, and then no "Done!" is said over it. The moment between
    // the look and the rename stays; see docs/design.md.
    const bool checked = holder_.isOpen();
    if (checked && !namesFile(directory, temporary_.c_str(), state_.device, state_.inode)) {
        return FileError::MissionSwapped;
    }
    if (::renameat(directory, temporary_.c_str(), directory, name_.c_str()) != 0) {
        const std::error_code ec = lastSystemError();
        return ec == std::errc::is_a_directory ? FileError::DirectoryAtMission : ec;
    }
    return !checked || namesFile(directory, name_.c_str(), state_.device, state_.inode) ? std::error_code{}
                                                                                        : FileError::MissionSwapped;
}

void MissionFile::removeTemporary() {
    // Only while the name is still this file: anything swapped in there is left alone.
    const int directory = directory_->state().directory.get();
    if (!holder_.isOpen() || namesFile(directory, temporary_.c_str(), state_.device, state_.inode)) {
        ::unlinkat(directory, temporary_.c_str(), 0);
    }
}

}  // namespace tavrelin

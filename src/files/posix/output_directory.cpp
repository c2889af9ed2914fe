// POSIX: MISSIONS opened, locked with flock, and cleared of what a killed run left in it.
#include "files/output_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/interrupt.hpp"
#include "files/posix/interrupt_watch.hpp"
#include "files/temporary_name.hpp"
#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

// How the lock file and a run's own temporaries are opened when they may be there already: a
// link is not followed, and whatever else stands there (a FIFO, a device) is not waited for.
constexpr int kLockOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor that only reaches the directory, for a directory that cannot be read.
#ifdef O_PATH
constexpr int kWriteOnlyDirectory = O_PATH;
#else
constexpr int kWriteOnlyDirectory = O_SEARCH;
#endif

// Takes the lock on the lock file `file` without waiting: 0, EWOULDBLOCK while another run
// holds it, or the error. flock keeps runs of this tool on POSIX apart, earlier versions'
// too; a record lock on its first byte, taken by the open file description, keeps them apart
// from runs under Wine, whose server holds a Windows program's LockFileEx on that byte as a
// POSIX record lock on the file, which no flock meets. A file open for reading only gets a
// read lock, which still meets Wine's exclusive one. A file system whose record locks fail
// (or a kernel before Linux 3.15) keeps the flock alone.
int takeLock(int file) {
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        return errno;
    }
#ifdef F_OFD_SETLK
    struct flock range {};
    const int access = ::fcntl(file, F_GETFL) & O_ACCMODE;
    range.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    if (::fcntl(file, F_OFD_SETLK, &range) != 0 && (errno == EAGAIN || errno == EACCES)) {
        // Let go while a run under Wine holds it, so that other runs here wait on that run,
        // not on this one's place in the queue.
        ::flock(file, LOCK_UN);
        return EWOULDBLOCK;
    }
#endif
    return 0;
}

// The lock file's permission bits in a directory of `directoryMode`: read and write for each
// class of users that may write and search the directory, none for the others.
mode_t lockMode(mode_t directoryMode) {
    mode_t mode = S_IRUSR | S_IWUSR;
    if ((directoryMode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP)) {
        mode |= S_IRGRP | S_IWGRP;
    }
    if ((directoryMode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH)) {
        mode |= S_IROTH | S_IWOTH;
    }
    return mode;
}

// Creates the lock file in `state`'s directory: its descriptor, or -1 and errno.
int createLockFile(const OutputDirectoryState& state) {
    // Whoever may write in the directory may open its lock file, or their runs could not
    // take turns with this one: read and write for each class of users that may write and
    // search the directory, and nothing for the others, whatever the umask; the directory's owner and
    // group where this user may give them (root any, others a group they are in). The mode
    // is set at creation, with the umask out of the way for that one call (the run has one
    // thread), so no other run ever finds the file closed to it by the umask; the owner and
    // group can only follow. The descriptor is the file just made: nothing here follows a
    // link.
    const mode_t mode = lockMode(state.mode);
    const mode_t mask = ::umask(0);
    const int file =
        ::openat(state.directory.get(), OutputDirectory::kLockName, O_RDWR | O_CREAT | O_EXCL | kLockOpen, mode);
    ::umask(mask);
    struct stat made {};
    if (file >= 0 && ::fstat(file, &made) == 0 && (made.st_uid != state.owner || made.st_gid != state.group)) {
        if (::fchown(file, state.owner, state.group) != 0 && made.st_gid != state.group) {
            // Held in a variable, as a fortified build's fchown must be: a cast to void does
            // not quiet its unused-result warning.
            [[maybe_unused]] const int ignored = ::fchown(file, static_cast<uid_t>(-1), state.group);
        }
    }
    return file;
}

// Removes the lock file from `directory`, if the name still is the file `lockFile` holds.
void removeLockFile(int directory, int lockFile) {
    struct stat held {};
    struct stat named {};
    if (::fstat(lockFile, &held) == 0 &&
        ::fstatat(directory, OutputDirectory::kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        ::unlinkat(directory, OutputDirectory::kLockName, 0);
    }
}

}  // namespace

std::error_code makeDirectory(const fs::path& path) {
    return ::mkdir(path.c_str(), 0777) == 0 ? std::error_code{} : lastSystemError();
}

std::error_code OutputDirectory::open(const fs::path& path) {
    path_ = path;
    OutputDirectoryState& state = state_;
    const char* const name = path.empty() ? "." : path.c_str();
    state.directory.reset(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!state.directory.isOpen() && errno == EACCES) {
        // Write and search permission are enough to make files in it.
        state.directory.reset(::open(name, kWriteOnlyDirectory | O_DIRECTORY | O_CLOEXEC));
    }
    struct stat status {};
    if (!state.directory.isOpen() || ::fstat(state.directory.get(), &status) != 0) {
        return lastSystemError();
    }
    state.groupOfNewFiles = (status.st_mode & S_ISGID) != 0 ? status.st_gid : ::getegid();
    state.owner = status.st_uid;
    state.group = status.st_gid;
    state.mode = status.st_mode;
    state.othersMayWrite = status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    state.creationMask = ::umask(0);
    ::umask(state.creationMask);
    // Asked once, so that a run replacing thousands of missions asks each of them only for
    // its own ACL. A descriptor that only reaches the directory cannot be asked.
    state.mayGiveAcl = ::fgetxattr(state.directory.get(), "system.posix_acl_default", nullptr, 0) >= 0 ||
                       (errno != ENODATA && errno != ENOTSUP);
    return {};
}

std::error_code OutputDirectory::lock(const std::function<void()>& waiting) {
    LockWait wait{waiting};
    const int directory = state_.directory.get();
    // A lock on a file that is no longer at the name is tried again: at once the first time
    // (the run that held it removed it as it let go), then after a pause, and at most
    // kSlips times in a row without another run to wait for, so that a file system on which
    // the name never shows the file locked costs a second, not a core. Then the run goes
    // on as where no lock can be had.
    constexpr int kSlips = 100;
    int slips = 0;
    const auto slipped = [&] {
        if (++slips > 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return slips <= kSlips;
    };
    for (;;) {
        // Let go of a file tried before first, so that no close comes between an open and
        // its errno.
        lockFile_.reset(NativeHandle::kNone);
        bool created = true;
        lockFile_.reset(createLockFile(state_));
        if (!lockFile_.isOpen() && errno == EEXIST) {
            created = false;
            lockFile_.reset(::openat(directory, kLockName, O_RDWR | kLockOpen));
            if (!lockFile_.isOpen() && (errno == EACCES || errno == EPERM)) {
                // Another user's lock file, or one that no one may write (immutable or
                // append-only, chattr +i or +a): a local file system locks it opened for
                // reading.
                lockFile_.reset(::openat(directory, kLockName, O_RDONLY | kLockOpen));
            }
            if (!lockFile_.isOpen() && errno == ENOENT) {
                // Removed in between by the run that held it.
                if (slipped()) {
                    continue;
                }
                unkept_ = Unkept::Slipping;
                return {};
            }
            if (!lockFile_.isOpen() && errno == EACCES) {
                // Another user's file that this one may not open at all (one made under
                // umask 077 by an earlier version of the tool): no turns with that user's
                // runs, and the player is told.
                unkept_ = Unkept::Refused;
                lockRefusal_ = lastSystemError();
                return {};
            }
        }
        // No file may be made here (a read-only directory), or something else stands at
        // the name (a directory, a link, which is not followed): no lock.
        struct stat opened {};
        if (!lockFile_.isOpen() || ::fstat(lockFile_.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            lockFile_.reset(NativeHandle::kNone);
            return {};
        }
        // A file that is open to users who may not write here (one an earlier version or
        // Wine made under the umask) would let such a user hold it and stall every later
        // run: this user's own is made private at once (it cannot take from a run that holds
        // it a right that run needs), another user's is replaced once this run holds it (see
        // below). One just made is as it was made: a file system that sets modes of its own
        // (FAT) makes no loop.
        const mode_t open = created ? 0 : opened.st_mode & 0777 & ~lockMode(state_.mode);
        const bool own = opened.st_uid == ::geteuid();
        if (open != 0 && own) {
            [[maybe_unused]] const int ignored = ::fchmod(lockFile_.get(), opened.st_mode & 0777 & ~open);
        }
        // Tried every 20 ms rather than waited for blocking, so that a run stopped with
        // Ctrl-Z in another terminal can be named, and so that a file that is no longer at
        // the name is given up: whoever still has it open (a user who could read a lock
        // file Wine made under the umask, once that run has removed it) holds nothing.
        int error = 0;
        bool gone = false;
        for (;;) {
            error = takeLock(lockFile_.get());
            if (error == EINTR) {
                continue;
            }
            if (error == EWOULDBLOCK) {
                // Another run holds it: a slip after this wait is that run letting go.
                slips = 0;
                wait();
                struct stat now {};
                gone = ::fstatat(directory, kLockName, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != opened.st_dev ||
                       now.st_ino != opened.st_ino;
                if (gone) {
                    break;
                }
                continue;
            }
            break;
        }
        if (gone) {
            continue;
        }
        // ESTALE: on NFS, the file was removed on the server by the run that held it.
        if (error != 0 && error != ESTALE) {
            if (created) {
                removeLockFile(directory, lockFile_.get());
            }
            lockFile_.reset(NativeHandle::kNone);
            // NFS refuses an exclusive lock on a file opened for reading with EBADF; other
            // file systems have no locks at all.
            const bool noLocks = error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP ||
                                 error == ENOSYS || error == EINVAL;
            return noLocks ? std::error_code{} : std::error_code{error, std::system_category()};
        }
        // The run that held the lock removed the file as it let go, and another run may
        // have made a new one since: a lock on a file that is no longer at the name holds
        // nothing.
        struct stat named {};
        const bool held = error == 0 && ::fstatat(directory, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                          named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        // Another user's file open to users who may not write here, or one that is another
        // name of some file, is no lock to keep: its name is taken away (its other names keep
        // the file) and a new one is made, as after a slip; only once this run holds it, so
        // that a live Wine run's lock file, made under the umask, is never taken from that run.
        const bool foreign = !created && (opened.st_nlink > 1 || (open != 0 && !own));
        if (held && !(foreign && ::unlinkat(directory, kLockName, 0) == 0)) {
            interrupt::watchLock(directory, kLockName);
            locked_ = true;
            return {};
        }
        if (!slipped()) {
            if (created) {
                removeLockFile(directory, lockFile_.get());
            }
            lockFile_.reset(NativeHandle::kNone);
            unkept_ = Unkept::Slipping;
            return {};
        }
    }
}

OutputDirectory::~OutputDirectory() {
    if (locked_) {
        // Unwatched first: once the file is gone, the name may be the next run's lock.
        interrupt::unwatchLock();
        removeLockFile(state_.directory.get(), lockFile_.get());
    }
}

namespace {

// An entry of a listing: its name, and whether it is a directory, which is asked of the entry
// itself only where the listing gives no types, and only when wanted.
class ListedEntry {
public:
    ListedEntry(int directory, const dirent& entry) : directory_(directory), entry_(entry) {}

    const char* name() const { return entry_.d_name; }
    bool isDirectory() const {
        if (entry_.d_type != DT_UNKNOWN) {
            return entry_.d_type == DT_DIR;
        }
        struct stat status {};
        return ::fstatat(directory_, entry_.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }

private:
    int directory_;
    const dirent& entry_;
};

// Calls `visit` with each ListedEntry of `directory`, listed on a descriptor of its own;
// false, with none, where it cannot be listed.
template <typename Visit>
bool forEachEntry(int directory, Visit visit) {
    const int own = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const listing = own >= 0 ? fdopendir(own) : nullptr;
    if (listing == nullptr) {
        if (own >= 0) {
            ::close(own);
        }
        return false;
    }
    while (const dirent* entry = readdir(listing)) {
        visit(ListedEntry{directory, *entry});
    }
    // Closes the descriptor too.
    closedir(listing);
    return true;
}

// The number of the mission file `entry` names, 0 if none: a directory at the name is no
// mission.
std::uint64_t missionNumberAt(const ListedEntry& entry) {
    const std::uint64_t number = missionNumberOf(entry.name());
    return number != 0 && !entry.isDirectory() ? number : 0;
}

// Removes `name` in `directory`, a run's own temporary, if no process holds it locked.
void removeUnheldTemporary(int directory, const char* name) {
    // The run writing under a name of its own holds the file locked from just after it made
    // it until it has renamed it (MissionFile), and checks after taking the lock that the
    // name is still its file: so a file this run can lock is a killed run's, or one that
    // has just been renamed away, and a live run whose file this run locked first moves to
    // another name. Only a regular file is opened, so that no device or FIFO is touched;
    // another user's is opened for reading, which a local file system locks.
    struct stat named {};
    if (::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
        return;
    }
    NativeHandle file;
    file.reset(::openat(directory, name, O_RDWR | kLockOpen));
    if (!file.isOpen() && errno == EACCES) {
        file.reset(::openat(directory, name, O_RDONLY | kLockOpen));
    }
    struct stat held {};
    if (!file.isOpen() || ::fstat(file.get(), &held) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    // Removed only while the name still is the file locked.
    if (::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        ::unlinkat(directory, name, 0);
    }
}

}  // namespace

void OutputDirectory::removeStaleTemporaries() {
    const int directory = state_.directory.get();
    std::vector<std::string> stale;
    std::vector<std::string> own;
    std::vector<std::uint64_t> missions;
    const bool listed = forEachEntry(directory, [&](const ListedEntry& entry) {
        // Without the lock another run may be writing under the usual names, and its file is
        // no leftover.
        if (locked_ && isTemporaryName(entry.name())) {
            stale.emplace_back(entry.name());
        } else if (isOwnTemporaryName(entry.name())) {
            own.emplace_back(entry.name());
        } else if (const std::uint64_t number = missionNumberAt(entry)) {
            missions.push_back(number);
        }
    });
    // Without the lock another run may be adding missions meanwhile: missionsAfter() looks
    // again.
    if (locked_ && listed) {
        state_.missionsFound = std::move(missions);
    }
    for (const std::string& name : stale) {
        // unlinkat removes a link itself, never its target.
        ::unlinkat(directory, name.c_str(), 0);
    }
    for (const std::string& name : own) {
        removeUnheldTemporary(directory, name.c_str());
    }
}

std::vector<std::uint64_t> OutputDirectory::missionsAfter(std::uint64_t last) const {
    std::vector<std::uint64_t> numbers;
    // The run made no file past `last`: what the sweep found there is all there is, and a
    // second pass over thousands of missions is saved.
    if (state_.missionsFound) {
        std::ranges::copy_if(*state_.missionsFound, std::back_inserter(numbers),
                             [&](std::uint64_t n) { return n > last; });
    } else {
        forEachEntry(state_.directory.get(), [&](const ListedEntry& entry) {
            if (const std::uint64_t number = missionNumberAt(entry); number > last) {
                numbers.push_back(number);
            }
        });
    }
    std::ranges::sort(numbers);
    return numbers;
}

}  // namespace tavrelin

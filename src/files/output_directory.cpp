// MISSIONS: opened, locked, and cleared of what a killed run left in it.
#include "files/output_directory.hpp"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "files/interrupt.hpp"
#include "files/temporary_name.hpp"

#ifdef _WIN32
#include <windows.h>

#include "files/win/retry_while_held.hpp"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

#ifdef _WIN32
void removeEntry(const fs::path& directory, const fs::path& name) {
    // Replaced by a file of the tool's own, then deleted: under Wine, DeleteFileW on a link
    // made from the host side removes the link's target.
    const fs::path path = directory / name;
    // The name is ASCII: ".almap07.alm.part" gives "almap07.alm".
    const std::string stale = name.string();
    const fs::path fresh =
        directory / ownTemporaryName(stale.substr(1, stale.size() - 1 - std::string_view(".part").size()));
    const HANDLE handle =
        CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    CloseHandle(handle);
    if (MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        DeleteFileW(path.c_str());
    } else {
        DeleteFileW(fresh.c_str());
    }
}
#endif

#ifndef _WIN32
// A descriptor that only reaches the directory, for a directory that cannot be read.
#ifdef O_PATH
constexpr int kWriteOnlyDirectory = O_PATH;
#else
constexpr int kWriteOnlyDirectory = O_SEARCH;
#endif
#endif

}  // namespace

fs::path prepareMissionsDirectory(std::error_code& why) {
    fs::path missions{"MISSIONS"};
    fs::create_directory(missions, why);
    std::error_code ec;
    if (fs::is_directory(missions, ec)) {
        why.clear();
        return missions;
    }
    if (!why) {
        why = std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

std::error_code OutputDirectory::open(const fs::path& path) {
    path_ = path;
#ifdef _WIN32
    std::error_code ec;
    return fs::is_directory(path.empty() ? fs::path{"."} : path, ec)
               ? std::error_code{}
               : std::make_error_code(std::errc::no_such_file_or_directory);
#else
    const char* const name = path.empty() ? "." : path.c_str();
    directory_.reset(::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory_.isOpen() && errno == EACCES) {
        // Write and search permission are enough to make files in it.
        directory_.reset(::open(name, kWriteOnlyDirectory | O_DIRECTORY | O_CLOEXEC));
    }
    struct stat status {};
    if (!directory_.isOpen() || ::fstat(directory_.get(), &status) != 0) {
        return lastSystemError();
    }
    groupOfNewFiles_ = (status.st_mode & S_ISGID) != 0 ? status.st_gid : ::getegid();
    creationMask_ = ::umask(0);
    ::umask(creationMask_);
    return {};
#endif
}

std::error_code OutputDirectory::lock(const std::function<void()>& waiting) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    bool told = false;
    const auto wait = [&] {
        if (!told && Clock::now() - started >= std::chrono::seconds(1)) {
            told = true;
            waiting();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
#ifdef _WIN32
    const fs::path name = path_ / kLockName;
    // When the file began to refuse access, if it does: the moment it may last is counted
    // from there, since a run that waited for another meets it just as that one lets go.
    std::optional<Clock::time_point> refusedSince;
    for (;;) {
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            lockFile_.reset(handle);
            locked_ = true;
            return {};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ACCESS_DENIED) {
            refusedSince.reset();
        } else if (!refusedSince) {
            refusedSince = Clock::now();
        }
        // Another run's lock file refuses sharing for as long as that run lasts; one that is
        // being deleted refuses access, its attributes included, for a moment. A directory
        // or a read-only file there refuses for good.
        if (error == ERROR_SHARING_VIOLATION) {
            wait();
        } else if (refusedSince && Clock::now() - *refusedSince < std::chrono::seconds(2) &&
                   mayBeHeldBriefly(name.c_str())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
            return {static_cast<int>(error), std::system_category()};
        }
    }
#else
    const int directory = directory_.get();
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (;;) {
        // Let go of a file tried before first, so that no close comes between an open and
        // its errno.
        lockFile_.reset(NativeHandle::kNone);
        bool created = true;
        lockFile_.reset(::openat(directory, kLockName, O_RDWR | O_CREAT | O_EXCL | kOpen, 0666));
        if (!lockFile_.isOpen() && errno == EEXIST) {
            created = false;
            lockFile_.reset(::openat(directory, kLockName, O_RDWR | kOpen));
            if (!lockFile_.isOpen() && errno == EACCES) {
                // Another user's lock file: a local file system locks it opened for reading.
                lockFile_.reset(::openat(directory, kLockName, O_RDONLY | kOpen));
            }
            if (!lockFile_.isOpen() && errno == ENOENT) {
                continue;  // removed in between by the run that held it
            }
        }
        // No file may be made here (a read-only directory), or something else stands at
        // the name (a directory, a link, which is not followed): no lock.
        struct stat opened {};
        if (!lockFile_.isOpen() || ::fstat(lockFile_.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            lockFile_.reset(NativeHandle::kNone);
            return {};
        }
        // Tried without blocking for a second, so that a run stopped with Ctrl-Z in another
        // terminal can be named; then blocking.
        int error = 0;
        for (int operation = LOCK_EX | LOCK_NB;;) {
            if (::flock(lockFile_.get(), operation) == 0) {
                error = 0;
                break;
            }
            error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EWOULDBLOCK && operation != LOCK_EX) {
                wait();
                if (told) {
                    operation = LOCK_EX;
                }
                continue;
            }
            break;
        }
        // NFS: the file was removed on the server by the run that held it.
        if (error == ESTALE) {
            continue;
        }
        if (error != 0) {
            if (created) {
                removeLockFile();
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
        if (::fstatat(directory, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            interrupt::watchLock(directory, kLockName);
            locked_ = true;
            return {};
        }
    }
#endif
}

OutputDirectory::~OutputDirectory() {
#ifndef _WIN32
    if (locked_) {
        // Unwatched first: once the file is gone, the name may be the next run's lock.
        interrupt::unwatchLock();
        removeLockFile();
    }
#endif
}

#ifndef _WIN32
void OutputDirectory::removeLockFile() const {
    // Only while the name is still this file.
    struct stat held {};
    struct stat named {};
    if (::fstat(lockFile_.get(), &held) == 0 &&
        ::fstatat(directory_.get(), kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
        ::unlinkat(directory_.get(), kLockName, 0);
    }
}
#endif

void OutputDirectory::removeStaleTemporaries() const {
    // Without the lock another run may be writing here, and its file is no leftover.
    if (!locked_) {
        return;
    }
    const auto isStale = [](const fs::path::string_type& native) {
        // Compared as ASCII: no other name can be one of the tool's.
        std::string ascii;
        for (const auto c : native) {
            const auto code = static_cast<std::make_unsigned_t<fs::path::value_type>>(c);
            ascii += code < 0x80 ? static_cast<char>(code) : '\0';
        }
        return isTemporaryName(ascii);
    };
#ifdef _WIN32
    std::error_code ec;
    for (fs::directory_iterator it(path_.empty() ? fs::path{"."} : path_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (isStale(name.native())) {
            removeEntry(path_, name);
        }
    }
#else
    // A descriptor of its own: closedir() closes the one it reads.
    DIR* const listing = fdopendir(::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(listing)) {
        if (isStale(entry->d_name)) {
            stale.emplace_back(entry->d_name);
        }
    }
    closedir(listing);
    for (const std::string& name : stale) {
        // unlinkat removes a link itself, never its target.
        ::unlinkat(directory_.get(), name.c_str(), 0);
    }
#endif
}

}  // namespace tavrelin

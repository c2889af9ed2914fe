// MISSIONS: opened, locked, and cleared of what a killed run left in it.
#include "files/output_directory.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

bool isDigits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// ".almap07.alm.part", and on Windows also ".almap07.alm.part.1234", the name a stale entry
// is replaced through.
bool isTemporaryName(std::string_view name) {
    constexpr std::string_view prefix = ".almap";
    constexpr std::string_view suffix = ".alm.part";
    if (!name.starts_with(prefix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    const std::size_t end = name.find(suffix);
    if (end == std::string_view::npos || !isDigits(name.substr(0, end))) {
        return false;
    }
    const std::string_view rest = name.substr(end + suffix.size());
#ifdef _WIN32
    return rest.empty() || (rest.starts_with('.') && isDigits(rest.substr(1)));
#else
    return rest.empty();
#endif
}

#ifdef _WIN32
void removeEntry(const fs::path& path) {
    // Replaced by a file of the tool's own, then deleted: under Wine, DeleteFileW on a link
    // made from the host side removes the link's target.
    fs::path fresh = path;
    fresh += L".";
    fresh += std::to_wstring(GetCurrentProcessId());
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
    listable_ = directory_.isOpen();
    if (!listable_ && errno == EACCES) {
        // Write and search permission are enough to make files in it.
        directory_.reset(::open(name, kWriteOnlyDirectory | O_DIRECTORY | O_CLOEXEC));
    }
    return directory_.isOpen() ? std::error_code{} : lastSystemError();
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
    const fs::path name = path_ / ".tavrelin.lock";
    for (;;) {
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            directory_.reset(handle);
            locked_ = true;
            return {};
        }
        const DWORD error = GetLastError();
        // Another run's lock file refuses sharing for as long as that run lasts; a lock file
        // that is being deleted refuses access for a moment.
        const bool deletePending = error == ERROR_ACCESS_DENIED && Clock::now() - started < std::chrono::seconds(2);
        if (error != ERROR_SHARING_VIOLATION && !deletePending) {
            return {static_cast<int>(error), std::system_category()};
        }
        wait();
    }
#else
    if (!listable_) {
        return {};
    }
    // Tried without blocking for a second, so that a run stopped with Ctrl-Z in another
    // terminal can be named; then blocking.
    for (int flags = LOCK_EX | LOCK_NB;;) {
        if (::flock(directory_.get(), flags) == 0) {
            locked_ = true;
            return {};
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EWOULDBLOCK && flags == (LOCK_EX | LOCK_NB)) {
            wait();
            if (told) {
                flags = LOCK_EX;
            }
            continue;
        }
        // NFS refuses an exclusive lock on a descriptor opened for reading with EBADF; other
        // file systems have no locks at all.
        if (error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS ||
            error == EINVAL) {
            return {};
        }
        return {error, std::system_category()};
    }
#endif
}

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
            removeEntry(path_ / name);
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

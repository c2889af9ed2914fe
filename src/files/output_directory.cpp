// MISSIONS, its lock, and the clearing of what a killed run left in it.
#include "files/output_directory.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <type_traits>

#include "files/brief_refusal.hpp"

#ifdef _WIN32
#include <windows.h>
#else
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

void removeEntry(const fs::path& path) {
#ifdef _WIN32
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
#else
    // unlink removes a link itself, never its target.
    ::unlink(path.c_str());
#endif
}

}  // namespace

fs::path prepareMissionsDirectory() {
    const fs::path missions{"MISSIONS"};
    std::error_code ec;
    fs::create_directory(missions, ec);
    return fs::is_directory(missions, ec) ? missions : fs::path{};
}

std::error_code DirectoryLock::acquire(const fs::path& directory) {
#ifdef _WIN32
    const fs::path name = directory / ".tavrelin.lock";
    for (;;) {
        HANDLE handle = INVALID_HANDLE_VALUE;
        // Another run's lock file refuses sharing for as long as that run lasts; a lock file
        // that is being deleted refuses access for a moment.
        retryBriefRefusals([&] {
            handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        });
        if (handle != INVALID_HANDLE_VALUE) {
            lock_.reset(handle);
            return {};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION) {
            return {static_cast<int>(error), std::system_category()};
        }
    }
#else
    lock_.reset(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lock_.isOpen()) {
        return lastSystemError();
    }
    while (::flock(lock_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return lastSystemError();
        }
    }
    return {};
#endif
}

void removeStaleTemporaries(const fs::path& directory) {
    std::error_code ec;
    for (fs::directory_iterator it(directory.empty() ? fs::path{"."} : directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path name = it->path().filename();
        // Compared as ASCII: no other name can be one of the tool's.
        std::string ascii;
        for (const auto c : name.native()) {
            const auto code = static_cast<std::make_unsigned_t<fs::path::value_type>>(c);
            ascii += code < 0x80 ? static_cast<char>(code) : '\0';
        }
        if (isTemporaryName(ascii)) {
            removeEntry(directory / name);
        }
    }
}

}  // namespace tavrelin

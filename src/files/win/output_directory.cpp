// Windows: MISSIONS locked by a file opened without sharing, and cleared of what a killed run left in it.
#include "files/output_directory.hpp"

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

#include "files/temporary_name.hpp"
#include "files/win/retry_while_held.hpp"

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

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

}  // namespace

std::error_code OutputDirectory::open(const fs::path& path) {
    path_ = path;
    std::error_code ec;
    return fs::is_directory(path.empty() ? fs::path{"."} : path, ec)
               ? std::error_code{}
               : std::make_error_code(std::errc::no_such_file_or_directory);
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
}

// The lock file goes as lockFile_ closes it, opened as it was to be deleted on close.
OutputDirectory::~OutputDirectory() = default;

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
    std::error_code ec;
    for (fs::directory_iterator it(path_.empty() ? fs::path{"."} : path_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (isStale(name.native())) {
            removeEntry(path_, name);
        }
    }
}

}  // namespace tavrelin

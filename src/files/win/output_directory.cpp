// Windows: MISSIONS locked by a file opened without sharing, and cleared of what a killed run left in it.
#include "files/output_directory.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "files/file_error.hpp"
#include "files/temporary_name.hpp"
#include "files/win/retry_while_held.hpp"
#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

// GetFinalPathNameByHandleW, which Windows XP lacks; it has no links to files either.
using FinalPathNameFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

FinalPathNameFunction finalPathNameFunction() {
    static const auto function = reinterpret_cast<FinalPathNameFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    return function;
}

// Where the file `handle` has open really is, as the volume's device names it (which
// every volume has, one without a drive letter too); empty when that cannot be asked.
std::wstring finalPath(HANDLE handle) {
    const FinalPathNameFunction function = finalPathNameFunction();
    if (function == nullptr) {
        return {};
    }
    constexpr DWORD kNtVolumeName = 0x2;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = function(handle, path.data(), static_cast<DWORD>(path.size()), kNtVolumeName);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

// Whether `file`, opened by the name `name` in `directory` without following a reparse
// point, is a plain file at that name and not what a link there leads to. Windows opens a
// link itself and marks it; Wine opens a link made on its host as the file it leads to,
// whose own place then tells. Where that place cannot be asked (XP) the mark decides.
bool isPlainFileAt(HANDLE file, const fs::path& directory, const wchar_t* name) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) == 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return false;
    }
    const std::wstring filePath = finalPath(file);
    const HANDLE folderHandle =
        CreateFileW((directory.empty() ? fs::path{"."} : directory).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folderHandle == INVALID_HANDLE_VALUE) {
        return filePath.empty();
    }
    std::wstring expected = finalPath(folderHandle);
    CloseHandle(folderHandle);
    if (filePath.empty() || expected.empty()) {
        return filePath.empty() && expected.empty();
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    return filePath == expected + name;
}

// Whether a link stands at `name` in `directory`: asked through a handle that reads no
// data, which another run's hold on the file does not refuse.
bool linkStandsAt(const fs::path& directory, const wchar_t* name) {
    const HANDLE handle = CreateFileW((directory / name).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool plain = isPlainFileAt(handle, directory, name);
    CloseHandle(handle);
    return !plain;
}

// The file at `path`, asked through a handle that reads no data, which no hold on the file
// refuses; false where there is nothing to ask.
bool fileAt(const fs::path& path, BY_HANDLE_FILE_INFORMATION& information) {
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

// Whether the file at `path` has other names too: a hard link, to scenario.res say, which
// this run may hold open itself and would wait for for ever.
bool hasOtherNames(const fs::path& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    return fileAt(path, information) && information.nNumberOfLinks > 1;
}

// Whether `path` still names the file `file` has open.
bool stillAt(HANDLE file, const fs::path& path) {
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION named{};
    return GetFileInformationByHandle(file, &held) != 0 && fileAt(path, named) &&
           held.dwVolumeSerialNumber == named.dwVolumeSerialNumber && held.nFileIndexHigh == named.nFileIndexHigh &&
           held.nFileIndexLow == named.nFileIndexLow;
}

// Locks the first byte of the lock file `file`, held without sharing already, waiting while
// another holds it; whether the name still is that file then, and in `waited` whether another
// held it meanwhile. Sharing keeps Windows programs
// apart, Wine's among themselves too (one server's or another's); the byte keeps a Wine run
// apart from a run of the POSIX build, as Wine's server holds it as a POSIX record lock on
// the host's file, which that run's lock on the same byte meets. Where there are no record
// locks (a share that refuses them), sharing alone keeps the turns.
bool lockFirstByte(HANDLE file, const fs::path& path, LockWait& wait, bool& waited) {
    for (;;) {
        OVERLAPPED first{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first) != 0) {
            // A run of the POSIX build removes the file it held as it lets go.
            return stillAt(file, path);
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            return true;
        }
        waited = true;
        wait();
        // A file removed from the name meanwhile is not waited on for whoever still has it.
        if (!stillAt(file, path)) {
            return false;
        }
    }
}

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

// Calls `visit` with the name of each entry of `directory` (the empty path for the current
// one) and whether it is a directory, which FindNextFileW brings with it; with none where it
// cannot be listed. Mission names are ASCII: any other character comes as '\0', which makes
// the name none of the tool's.
template <typename Visit>
void forEachEntry(const fs::path& directory, Visit visit) {
    const fs::path pattern = (directory.empty() ? fs::path{"."} : directory) / "*";
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string ascii;
    do {
        ascii.clear();
        for (const wchar_t* c = entry.cFileName; *c != L'\0'; ++c) {
            ascii += *c < 0x80 ? static_cast<char>(*c) : '\0';
        }
        visit(ascii, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(listing, &entry) != 0);
    FindClose(listing);
}

}  // namespace

std::error_code makeDirectory(const fs::path& path) {
    return CreateDirectoryW(path.c_str(), nullptr) != 0 ? std::error_code{} : lastSystemError();
}

std::error_code OutputDirectory::open(const fs::path& path) {
    path_ = path;
    std::error_code ec;
    return fs::is_directory(path.empty() ? fs::path{"."} : path, ec)
               ? std::error_code{}
               : std::error_code{ERROR_PATH_NOT_FOUND, std::system_category()};
}

std::error_code OutputDirectory::lock(const std::function<void()>& waiting) {
    using Clock = std::chrono::steady_clock;
    LockWait wait{waiting};
    static const std::wstring lockName = fs::path{kLockName}.native();
    const fs::path name = path_ / kLockName;
    // When the file began to refuse access, if it does: the moment it may last is counted
    // from there, since a run that waited for another meets it just as that one lets go.
    std::optional<Clock::time_point> refusedSince;
    // Tries in a row, 20 ms apart, that found the name taken but nothing to open there.
    int missing = 0;
    // Locks in a row on a file that was no longer at the name, with no other run waited for
    // between them, as for the POSIX build.
    constexpr int kSlips = 100;
    int slips = 0;
    // Holds `handle` as the lock once its first byte is locked; false when the name has
    // since gone to another file, and the lock is to be tried again.
    const auto hold = [&](HANDLE handle) {
        lockFile_.reset(handle);
        bool waited = false;
        if (lockFirstByte(handle, name, wait, waited)) {
            locked_ = true;
            return true;
        }
        lockFile_.reset(NativeHandle::kNone);
        // Another run held it: a slip after this wait is that run letting go.
        if (waited) {
            slips = 0;
        }
        if (++slips > 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    for (;;) {
        if (slips > kSlips) {
            unkept_ = Unkept::Slipping;
            return {};
        }
        // A file of the run's own, new, deleted when its handle goes however the process
        // ends: that file and nothing else, never what a link at the name leads to.
        HANDLE handle =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            if (hold(handle)) {
                return {};
            }
            continue;
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            // Held without sharing, a plain file left at the name (by a run that a power
            // failure cut off) locks as well as a new one, and stays. Anything else there,
            // a link above all, is left alone: no lock, as on POSIX.
            handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                if (!isPlainFileAt(handle, path_, lockName.c_str())) {
                    CloseHandle(handle);
                    return {};
                }
                if (hasOtherNames(name)) {
                    CloseHandle(handle);
                    unkept_ = Unkept::Refused;
                    lockRefusal_ = FileError::LockHasOtherNames;
                    return {};
                }
                if (hold(handle)) {
                    return {};
                }
                continue;
            }
            error = GetLastError();
            // Under Wine a link made on the host is opened as what it leads to: one to a
            // file that this or another program holds, or that may not be written, refuses
            // like another run's lock or a file being deleted, and one to nowhere is taken
            // yet missing, for as long as it stands.
            if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) &&
                linkStandsAt(path_, lockName.c_str())) {
                return {};
            }
            // A hard link refuses sharing while the file is open under another name, as
            // scenario.res is in this very run: said, and no lock, rather than a wait for
            // ever.
            if (error == ERROR_SHARING_VIOLATION && hasOtherNames(name)) {
                unkept_ = Unkept::Refused;
                lockRefusal_ = FileError::LockHasOtherNames;
                return {};
            }
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                // Or the run that held the file let go in between, which a second of tries
                // would not each meet.
                if (++missing >= 50) {
                    return {};
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
        }
        missing = 0;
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
            // With nothing at the name, the folder is what takes no file.
            const std::error_code ec{static_cast<int>(error), std::system_category()};
            return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES ? refusedByFolder(path_, ec) : ec;
        }
    }
}

// A lock file the run made goes as lockFile_ closes it, opened as it was to be deleted on
// close; one that was there before stays.
OutputDirectory::~OutputDirectory() = default;

void OutputDirectory::removeStaleTemporaries() {
    // Without the lock another run may be writing here, and its file is no leftover.
    if (!locked_) {
        return;
    }
    forEachEntry(path_, [&](const std::string& name, bool) {
        // Only ASCII names are the tool's, and stand for themselves.
        if (isTemporaryName(name)) {
            removeEntry(path_, name);
        }
    });
}

std::vector<std::uint64_t> OutputDirectory::missionsAfter(std::uint64_t last) const {
    std::vector<std::uint64_t> numbers;
    forEachEntry(path_, [&](const std::string& name, bool directory) {
        const std::uint64_t number = !directory ? missionNumberOf(name) : 0;
        if (number > last) {
            numbers.push_back(number);
        }
    });
    std::ranges::sort(numbers);
    return numbers;
}

}  // namespace tavrelin

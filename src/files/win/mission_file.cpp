// Windows: creating, writing, renaming and removing a mission file's temporary.
#include "files/mission_file.hpp"

#include <windows.h>

#include <string>

#include "files/file_error.hpp"
#include "files/interrupt.hpp"
#include "files/win/interrupt_watch.hpp"
#include "files/win/retry_while_held.hpp"
#include "files/win/same_file.hpp"

namespace tavrelin {
namespace {

// What a player may set on a mission in Explorer, and writing over it would keep. Read-only
// refuses the replacement instead; archive is set on the new file, as a write sets it.
constexpr DWORD kHandedOnAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Where the file `handle` has open really is; empty where that cannot be asked (before
// Vista, where GetFinalPathNameByHandleW is missing, and where no link is made on a host).
std::wstring finalPath(HANDLE handle) {
    using Function = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto function = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
    std::wstring path(MAX_PATH, L'\0');
    for (DWORD length = 0; function != nullptr;) {
        length = function(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) {
            break;
        }
        const bool fits = length < path.size();
        path.resize(length);
        if (fits) {
            return path;
        }
    }
    return {};
}

// Whether `target` is a link made on Wine's host: Wine opens it as what it leads to, whose
// place is not the folder of `held`, a file at `heldName` there, with `name`. Wine renames
// over such a link only where it leads to a file that may be written, and deletes what it
// leads to, so it can be neither replaced nor removed from here.
bool hostLinkAt(const std::filesystem::path& target, HANDLE held, const std::string& heldName,
                const std::string& name) {
    const HANDLE named =
        CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring leadsTo = finalPath(named);
    CloseHandle(named);
    std::wstring expected = finalPath(held);
    const std::wstring heldWide = std::filesystem::path(heldName).native();
    if (leadsTo.empty() || expected.size() < heldWide.size() ||
        expected.compare(expected.size() - heldWide.size(), heldWide.size(), heldWide) != 0) {
        return false;
    }
    expected.replace(expected.size() - heldWide.size(), heldWide.size(), std::filesystem::path(name).native());
    return leadsTo != expected;
}

}  // namespace

std::error_code MissionFile::createTemporary(bool& taken) {
    const interrupt::HandlerLock handlerLock;
    // Watched as soon as it exists, with the handler kept out until then, so that no moment
    // is left in which an interruption would leave it behind. Exclusive creation: whatever
    // stands at the temporary name, a link included, makes it fail.
    const std::filesystem::path temporary = directory_->pathOf(temporary_);
    retryWhileHeldBriefly(temporary.c_str(), [&] {
        // Delete sharing lets the file be renamed, or removed on an interruption, while this
        // handle is open.
        const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        file_.reset(handle != INVALID_HANDLE_VALUE ? handle : NativeHandle::kNone);
        return file_.isOpen();
    });
    if (file_.isOpen()) {
        const FileIdentity made = identityOf(file_.get());
        state_.volume = made.volume;
        state_.indexHigh = made.indexHigh;
        state_.indexLow = made.indexLow;
        interrupt::watch(temporary, file_.get());
        return {};
    }
    const std::error_code ec = lastSystemError();
    // A directory at the name refuses access rather than saying it exists.
    taken = ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS ||
            (ec.value() == ERROR_ACCESS_DENIED && GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES);
    // A new name that cannot be made: the folder takes no file.
    return taken ? ec : refusedByFolder(directory_->path(), ec);
}

// Windows keeps no file locked for the sweep. The handle stays open until the commit is over,
// to tell the file by, and delete sharing lets it be renamed meanwhile; a failed write that
// its close reports fails the commit then. own_ is unused.
std::error_code MissionFile::closeFile() {
    holder_.reset(file_.release());
    return {};
}

// Not const, though only the file changes: writing is what the object is for.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::error_code MissionFile::writeOut(const std::uint8_t* data, std::size_t size) {
    while (size != 0) {
        const DWORD chunk = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : (DWORD{1} << 30);
        DWORD written = 0;
        if (WriteFile(file_.get(), data, chunk, &written, nullptr) == 0) {
            return lastSystemError();
        }
        // A driver that takes nothing and reports no error would otherwise be asked for ever.
        // Said in Windows' words, as every reason on Windows is.
        if (written == 0) {
            return {ERROR_WRITE_FAULT, std::system_category()};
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
    const std::filesystem::path target = directory_->pathOf(name_);
    const std::filesystem::path temporary = directory_->pathOf(temporary_);
    // What was swapped in at the temporary name (a link made on Wine's host above all, whose
    // target MoveFileExW would move) is never renamed, and the mission's name must be this
    // file after the rename. The moment between the look and the rename stays; see
    // docs/design.md.
    const FileIdentity made{state_.volume, state_.indexHigh, state_.indexLow};
    if (!namesFile(temporary.c_str(), made)) {
        return FileError::MissionSwapped;
    }
    // Wine's MoveFileExW replaces a read-only file, and Windows' refusal of one or of a
    // directory is no reason to wait. Under Wine a link made on the host shows what it leads
    // to, and one that Wine would not replace is named as a link.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool file = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const auto refusedLink = [&] { return hostLinkAt(target, holder_.get(), temporary_, name_); };
    if (file && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 && refusedLink()) {
        return FileError::LinkAtMission;
    }
    if (file && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileError::DirectoryAtMission;
    }
    if (file && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return FileError::ReadOnlyMission;
    }
    // Set on the closed file by its name: the handle's own call is missing before Vista.
    if (file && (attributes & kHandedOnAttributes) != 0) {
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_ARCHIVE | (attributes & kHandedOnAttributes));
    }
    if (!retryWhileHeldBriefly(target.c_str(), [&] {
            return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        })) {
        const std::error_code ec = lastSystemError();
        return ec.value() == ERROR_ACCESS_DENIED && refusedLink() ? FileError::LinkAtMission : ec;
    }
    return namesFile(target.c_str(), made) ? std::error_code{} : FileError::MissionSwapped;
}

void MissionFile::removeTemporary() {
    // Only while the name is still this file: under Wine DeleteFileW on a link made on the
    // host deletes what it leads to.
    const std::filesystem::path temporary = directory_->pathOf(temporary_);
    if (namesFile(temporary.c_str(), {state_.volume, state_.indexHigh, state_.indexLow})) {
        DeleteFileW(temporary.c_str());
    }
}

}  // namespace tavrelin

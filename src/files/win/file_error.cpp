// Windows: which refusals to make a new entry are the folder's, which of them no free space mends, and Program Files.
#include "files/file_error.hpp"

#include <windows.h>

#include <shlobj.h>

#include <cwctype>
#include <string>

namespace tavrelin {
namespace {

// Whether `folder`, a full path, is `root` or in it; compared ignoring case, as Windows names.
bool isWithin(const std::wstring& folder, std::wstring root) {
    while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) {
        root.pop_back();
    }
    if (root.empty() || folder.size() < root.size() ||
        (folder.size() > root.size() && folder[root.size()] != L'\\' && folder[root.size()] != L'/')) {
        return false;
    }
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (std::towupper(folder[i]) != std::towupper(root[i])) {
            return false;
        }
    }
    return true;
}

// Program Files and Program Files (x86), as the shell knows them whatever their name in the
// system's language; a 32-bit program on 64-bit Windows sees the 64-bit one only in
// ProgramW6432. Asked only once a write there has been refused.
bool underProgramFiles(const std::filesystem::path& folder) {
    std::wstring full(MAX_PATH, L'\0');
    const wchar_t* const name = folder.empty() ? L"." : folder.c_str();
    DWORD length = GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(name, static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) {
        return false;
    }
    full.resize(length);
    for (const int known : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        wchar_t root[MAX_PATH]{};
        if (SHGetFolderPathW(nullptr, known, nullptr, SHGFP_TYPE_CURRENT, root) == S_OK && isWithin(full, root)) {
            return true;
        }
    }
    wchar_t root[MAX_PATH]{};
    const DWORD size = GetEnvironmentVariableW(L"ProgramW6432", root, MAX_PATH);
    return size > 0 && size < MAX_PATH && isWithin(full, root);
}

}  // namespace

std::error_code refusedByFolder(const std::filesystem::path& folder, std::error_code error) {
    if (error.category() != std::system_category()) {
        return error;
    }
    switch (error.value()) {
    case ERROR_ACCESS_DENIED:
        return underProgramFiles(folder) ? std::error_code(FileError::UnderProgramFiles) : folderError(error);
    case ERROR_WRITE_PROTECT:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return folderError(error);
    default:
        return error;
    }
}

bool isReadOnlyFolder(std::error_code error) {
    return error.category() == folderCategory() &&
           (error.value() == ERROR_ACCESS_DENIED || error.value() == ERROR_WRITE_PROTECT);
}

}  // namespace tavrelin

// Windows: a file told by its identity, and whether a path is still that file.
#pragma once

#include <windows.h>

namespace tavrelin {

// What tells a file from every other: its volume's serial number and its index there. All
// zero where it could not be asked, which no file at a name matches.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// Asked while the file is at the name it was opened by: Wine asks the volume by that name,
// and gives serial number 0 for a file renamed since.
inline FileIdentity identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) == 0) {
        return {};
    }
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

// Whether `path` is the file `file`, asked through a handle that follows no reparse point
// and reads no data, which a hold on the file without sharing does not refuse. A reparse
// point there is never the file; under Wine, which opens a link made on its host as what it
// leads to, neither is such a link.
inline bool namesFile(const wchar_t* path, const FileIdentity& file) {
    const HANDLE named = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool same = GetFileInformationByHandle(named, &information) != 0 &&
                      (file.volume != 0 || file.indexHigh != 0 || file.indexLow != 0) &&
                      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                      information.dwVolumeSerialNumber == file.volume && information.nFileIndexHigh == file.indexHigh &&
                      information.nFileIndexLow == file.indexLow;
    CloseHandle(named);
    return same;
}

}  // namespace tavrelin

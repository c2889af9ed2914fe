// Windows: waiting out a file that a virus scanner or the search indexer holds for a moment.
#pragma once

#include <windows.h>

#include <algorithm>

namespace tavrelin {

// Whether `target` refuses access only for a moment: it is a plain file that may be written
// (a scanner has it, or its delete is pending, when even its attributes are refused). A
// read-only file, a directory or a missing file refuses for good.
inline bool mayBeHeldBriefly(const wchar_t* target) {
    const DWORD attributes = GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// Calls `attempt` on `target` until it succeeds or fails for another reason than a sharing
// violation or a brief denial of access, for about two seconds at most, with a pause that
// grows. Right after a file is closed, a scanner may open it and refuse every other use of
// it for a moment; a file that is held for good still fails, only that much later.
// GetLastError() is the last attempt's error.
template <typename Attempt>
bool retryWhileHeldBriefly(const wchar_t* target, Attempt attempt) {
    DWORD pause = 10;
    for (DWORD waited = 0;; waited += pause, pause = std::min<DWORD>(pause * 2, 500)) {
        if (attempt()) {
            return true;
        }
        const DWORD error = GetLastError();
        const bool brief =
            error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && mayBeHeldBriefly(target));
        if (!brief || waited >= 2000) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
    }
}

}  // namespace tavrelin

// Windows: waiting out a file that a virus scanner or the search indexer holds for a moment.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <algorithm>

namespace tavrelin {

// Calls `attempt` until it succeeds or fails for another reason than a sharing violation
// or denied access, for about two seconds at most, with a pause that grows. Right after a
// file is closed, a scanner may open it and refuse every other use of it for a moment; a
// file that is held for good still fails, only that much later. GetLastError() is the
// last attempt's error.
template <typename Attempt>
bool retryBriefRefusals(Attempt attempt) {
    DWORD pause = 10;
    for (DWORD waited = 0;; waited += pause, pause = std::min<DWORD>(pause * 2, 500)) {
        if (attempt()) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || waited >= 2000) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
    }
}

}  // namespace tavrelin
#endif

// Windows: the process's id, which names a run's own temporaries.
#pragma once

#include <windows.h>

namespace tavrelin {

inline unsigned long processId() {
    return GetCurrentProcessId();
}

}  // namespace tavrelin

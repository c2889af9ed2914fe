// POSIX: the process's id, which names a run's own temporaries.
#pragma once

#include <unistd.h>

namespace tavrelin {

inline long processId() {
    return ::getpid();
}

}  // namespace tavrelin

// Closing a descriptor or handle, and the last system error, on POSIX and on Windows.
#include "files/native_handle.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tavrelin {

// Closes an owned descriptor or handle, and turns the system's last error into a code and that
// code into words. close() forgets the value even when closing fails, so a later call finds
// nothing to close and cannot hit a descriptor reused since. lastSystemError() must run before
// another system call overwrites the error.
std::error_code NativeHandle::close() {
    if (!isOpen()) {
        return {};
    }
#ifdef _WIN32
    const bool closed = CloseHandle(value_) != 0;
#else
    const bool closed = ::close(value_) == 0;
#endif
    value_ = kNone;
    return closed ? std::error_code{} : lastSystemError();
}

std::error_code lastSystemError() {
#ifdef _WIN32
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    return {errno, std::system_category()};
#endif
}

}  // namespace tavrelin

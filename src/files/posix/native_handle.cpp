// POSIX: closing a descriptor, the last system error and its reason.
#include "files/native_handle.hpp"

#include <unistd.h>

#include <cerrno>

namespace tavrelin {

std::error_code NativeHandle::close() {
    if (!isOpen()) {
        return {};
    }
    const bool closed = ::close(value_) == 0;
    value_ = kNone;
    return closed ? std::error_code{} : lastSystemError();
}

std::error_code lastSystemError() {
    return {errno, std::system_category()};
}

std::string systemReason(std::error_code error) {
    return error.message();
}

}  // namespace tavrelin

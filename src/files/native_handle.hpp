// NativeHandle: a file or directory the system holds open for the tool, closed when it goes.
#pragma once

#include <string>
#include <system_error>

#include "files/platform/native_value.hpp"

namespace tavrelin {

// A POSIX descriptor or a Windows handle, owned: the input, a mission file and the
// directory's lock each hold one.
class NativeHandle {
public:
    using Value = NativeValue;
    static constexpr Value kNone = kNoNativeValue;

    NativeHandle() = default;
    ~NativeHandle() { static_cast<void>(close()); }
    NativeHandle(const NativeHandle&) = delete;
    NativeHandle& operator=(const NativeHandle&) = delete;

    bool isOpen() const { return value_ != kNone; }
    Value get() const { return value_; }

    // Takes `value` (kNone for a failed open), closing what it held before.
    void reset(Value value) {
        static_cast<void>(close());
        value_ = value;
    }

    // Gives up ownership of what it holds, which it returns, without closing it.
    Value release() {
        const Value value = value_;
        value_ = kNone;
        return value;
    }

    // Closes it now; a file's last write can still fail here. Nothing to close is no error.
    std::error_code close();

private:
    Value value_ = kNone;
};

// The error of the system call that just failed: errno, or GetLastError() on Windows.
std::error_code lastSystemError();

// The system's own words for `error`, in UTF-8: strerror's, or on Windows FormatMessageW's
// in the user's language. A folderError() has the words of the system's error inside it.
std::string systemReason(std::error_code error);

}  // namespace tavrelin

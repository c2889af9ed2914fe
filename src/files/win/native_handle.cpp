// Windows: closing a handle, the last system error and its reason in the user's language.
#include "files/native_handle.hpp"

#include <windows.h>

#include "files/file_error.hpp"

namespace tavrelin {

// A handle already closed, or never opened, gives success.
std::error_code NativeHandle::close() {
    if (!isOpen()) {
        return {};
    }
    const bool closed = CloseHandle(value_) != 0;
    // Forgotten even when the close failed, so that no second call closes a value the system may
    // have reused.
    value_ = kNone;
    return closed ? std::error_code{} : lastSystemError();
}

// Ask before any other system call on this thread, which may overwrite the code.
std::error_code lastSystemError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

std::string systemReason(std::error_code error) {
    // Both categories' values are looked up as Windows codes; any other category words its own.
    if (error.category() == std::system_category() || error.category() == folderCategory()) {
        wchar_t* text = nullptr;
        // Inserts such as %1 stay as text, since no arguments are passed. On failure the length is
        // 0 and `wide` ends up empty.
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::wstring wide(text != nullptr ? text : L"", length);
        LocalFree(text);
        // One line, without the full stop and line end Windows ends its messages with.
        while (!wide.empty() &&
               (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L'.' || wide.back() == L' ')) {
            wide.pop_back();
        }
        if (!wide.empty()) {
            const int size = static_cast<int>(wide.size());
            // Measures only: the explicit size leaves out the terminator, so a lone "é" gives 2
            // bytes.
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);
            return utf8;
        }
    }
    return error.message();
}

}  // namespace tavrelin

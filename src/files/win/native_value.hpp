// Windows: what the system holds a file open by, for NativeHandle: a HANDLE, without windows.h.
#pragma once

namespace tavrelin {

using NativeValue = void*;
inline constexpr NativeValue kNoNativeValue = nullptr;

}  // namespace tavrelin

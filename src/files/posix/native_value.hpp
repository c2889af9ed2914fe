// POSIX: what the system holds a file open by, for NativeHandle: a descriptor.
#pragma once

namespace tavrelin {

using NativeValue = int;
inline constexpr NativeValue kNoNativeValue = -1;

}  // namespace tavrelin

// ByteSource: the resource file's bytes, as a front end reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace tavrelin {

class ByteSource {
public:
    ByteSource() = default;
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Delivers up to `into.size()` bytes and returns how many; 0 at the end of the input. A
    // failed read sets `error`; bytes the same call delivered before it failed still count.
    virtual std::size_t read(std::span<std::uint8_t> into, std::error_code& error) = 0;
};

}  // namespace tavrelin

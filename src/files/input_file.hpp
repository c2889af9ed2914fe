// InputFile: the resource file, read with the platform's own read call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

#include "files/native_handle.hpp"
#include "split/byte_source.hpp"

namespace tavrelin {

// Each read is one read(2) or ReadFile, so the bytes a read delivered are never lost to a
// later read that fails: a stream's read() reports nothing of a block it could not fill.
class InputFile final : public ByteSource {
public:
    // Opens `path` for reading if it is a regular file (a link to one counts); never creates
    // it, and never waits on a FIFO or a device put there. Anything else there gives a
    // FileError that says what it is.
    std::error_code open(const std::filesystem::path& path);

    // The name it was opened by, for messages.
    const std::filesystem::path& path() const { return path_; }

    std::size_t read(std::span<std::uint8_t> into, std::error_code& error) override;

private:
    std::filesystem::path path_;
    NativeHandle file_;
};

// Whether `error`, from InputFile::open, means that nothing at all is at the name.
bool isNothingThere(std::error_code error);

}  // namespace tavrelin

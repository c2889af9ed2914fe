// Creating, writing, committing and discarding a mission file, on POSIX and on Windows.
#include "files/mission_file.hpp"

#include <cerrno>
#include <string>

#include "files/brief_refusal.hpp"
#include "files/interrupt.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

}  // namespace

MissionFile::~MissionFile() {
    discard();
}

fs::path MissionFile::temporaryPath(const fs::path& path) {
    std::string name = ".";
    name += path.filename().string();
    name += ".part";
    return path.parent_path() / name;
}

std::error_code MissionFile::create(const fs::path& path) {
    discard();
    path_ = path;
    temporary_ = temporaryPath(path);
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    // Watched before it exists, so that no moment is left in which an interruption would
    // leave it behind.
    interrupt::watch(temporary_);
    // Exclusive creation: whatever stands at the temporary name, a link included, makes it
    // fail. The run cleared every such entry when it took the directory's lock.
#ifdef _WIN32
    retryBriefRefusals([&] {
        // Delete sharing lets the file be renamed, or removed on an interruption, while this
        // handle is open.
        const HANDLE handle = CreateFileW(temporary_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        file_.reset(handle != INVALID_HANDLE_VALUE ? handle : NativeHandle::kNone);
        return file_.isOpen();
    });
#else
    file_.reset(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
#endif
    if (isOpen()) {
        return {};
    }
    const std::error_code ec = lastSystemError();
    interrupt::unwatch();
    temporary_.clear();
    return ec;
}

std::error_code MissionFile::write(const std::uint8_t* data, std::size_t size) {
    if (!isOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    if (buffer_.size() + size > kBufferSize) {
        if (const std::error_code ec = writeOut(buffer_.data(), buffer_.size())) {
            return ec;
        }
        buffer_.clear();
        // A long run goes straight out, with no copy through the buffer.
        if (size >= kBufferSize) {
            return writeOut(data, size);
        }
    }
    buffer_.insert(buffer_.end(), data, data + size);
    return {};
}

// Not const, though only the file changes: writing is what the object is for.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::error_code MissionFile::writeOut(const std::uint8_t* data, std::size_t size) {
    while (size != 0) {
#ifdef _WIN32
        const DWORD chunk = size < (DWORD{1} << 30) ? static_cast<DWORD>(size) : (DWORD{1} << 30);
        DWORD written = 0;
        if (WriteFile(file_.get(), data, chunk, &written, nullptr) == 0) {
            return lastSystemError();
        }
#else
        const ssize_t written = ::write(file_.get(), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastSystemError();
        }
#endif
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

std::error_code MissionFile::commit() {
    if (!isOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    std::error_code ec = writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (const std::error_code closed = file_.close(); !ec) {
        ec = closed;
    }
#ifdef _WIN32
    if (!ec && !retryBriefRefusals(
                   [&] { return MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; })) {
        ec = lastSystemError();
    }
#else
    if (!ec && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        ec = lastSystemError();
    }
#endif
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
    }
    interrupt::unwatch();
    temporary_.clear();
    return ec;
}

void MissionFile::discard() {
    static_cast<void>(file_.close());
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        interrupt::unwatch();
        temporary_.clear();
    }
    buffer_.clear();
}

}  // namespace tavrelin

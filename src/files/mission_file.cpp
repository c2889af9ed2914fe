// Creating, writing, committing and discarding a mission file: what both platforms share.
#include "files/mission_file.hpp"

#include "files/interrupt.hpp"
#include "files/temporary_name.hpp"

namespace tavrelin {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

// Names of its own that a run tries before it gives up: each is new, so a second one is
// taken only by a killed run's file whose process had the same id.
constexpr int kOwnNames = 100;

}  // namespace

MissionFile::~MissionFile() {
    discard();
}

std::error_code MissionFile::create(const OutputDirectory& directory, const std::string& name) {
    discard();
    directory_ = &directory;
    name_ = name;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    // Whatever stands at a temporary name (a killed run's file that could not be swept, a
    // directory, a link) is left alone. A run without the lock starts with a name of its
    // own, since the usual one may be another run's file.
    std::error_code ec;
    for (int attempt = 0; attempt < kOwnNames; ++attempt) {
        own_ = attempt != 0 || !directory.locked();
        temporary_ = own_ ? ownTemporaryName(name) : temporaryName(name);
        bool taken = false;
        ec = createTemporary(taken);
        if (!ec) {
            return {};
        }
        if (!taken) {
            break;
        }
    }
    temporary_.clear();
    return ec;
}

std::error_code MissionFile::write(const std::uint8_t* data, std::size_t size) {
    if (!file_.isOpen()) {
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

std::error_code MissionFile::commit() {
    if (!file_.isOpen()) {
        return std::make_error_code(std::errc::bad_file_descriptor);
    }
    std::error_code ec = writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (const std::error_code closed = closeFile(); !ec) {
        ec = closed;
    }
    const interrupt::HandlerLock handlerLock;
    if (!ec) {
        ec = replaceFinal();
    }
    if (ec) {
        removeTemporary();
    }
    interrupt::unwatch();
    // On Windows this is the file's own handle, whose close is the first to report a write
    // the system delayed (to a share, say): a mission it fails is not done.
    if (const std::error_code closed = holder_.close(); !ec) {
        ec = closed;
    }
    temporary_.clear();
    return ec;
}

void MissionFile::discard() {
    // Removed while the file is still held, by which its name is told.
    if (!temporary_.empty()) {
        const interrupt::HandlerLock handlerLock;
        removeTemporary();
        interrupt::unwatch();
        temporary_.clear();
    }
    static_cast<void>(file_.close());
    holder_.reset(NativeHandle::kNone);
    buffer_.clear();
}

}  // namespace tavrelin

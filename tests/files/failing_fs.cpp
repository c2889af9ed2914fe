// A FUSE file system of the tests: one file, scenario.res, whose reads fail with EIO past a byte.
//
//   failing_fs BACKING_FILE FAIL_AT MOUNTPOINT
//
// It serves BACKING_FILE's bytes. A read that reaches byte FAIL_AT delivers the bytes before
// it; a read that starts there or later fails, as a disk with a bad sector does. It runs in
// the foreground until it is unmounted.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int backing = -1;
off_t failAt = 0;
off_t size = 0;
constexpr const char* kName = "/scenario.res";

int getattr(const char* path, struct stat* st, fuse_file_info* /*fi*/) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kName) != 0) {
        return -ENOENT;
    }
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = size;
    return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/, fuse_file_info* /*fi*/,
            fuse_readdir_flags /*flags*/) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, kName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int open(const char* path, fuse_file_info* fi) {
    if (std::strcmp(path, kName) != 0) {
        return -ENOENT;
    }
    // Every read(2) reaches read() below as it was made, and a short reply stays short.
    fi->direct_io = 1;
    return 0;
}

int read(const char* /*path*/, char* buffer, std::size_t wanted, off_t offset, fuse_file_info* /*fi*/) {
    if (offset >= failAt) {
        return -EIO;
    }
    const auto limit = static_cast<std::size_t>(failAt - offset);
    const ssize_t got = ::pread(backing, buffer, wanted < limit ? wanted : limit, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    backing = ::open(argv[1], O_RDONLY);
    struct stat st {};
    if (backing < 0 || fstat(backing, &st) != 0) {
        return 1;
    }
    size = st.st_size;
    failAt = static_cast<off_t>(std::strtoll(argv[2], nullptr, 10));
    fuse_operations operations{};
    operations.getattr = getattr;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    char foreground[] = "-f";
    char single[] = "-s";
    char* args[] = {argv[0], foreground, single, argv[3], nullptr};
    return fuse_main(4, args, &operations, nullptr);
}

// Preloaded into the tool by the tests: failing system calls, and signals, sweeps and swapped links on cue.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// TAVRELIN_FAULT_SWEPT_AT_CREATE=held: the file a sweep holds locked between the tool's
// create and its flock, and removes once that flock has been refused.
int sweepHolds = -1;
int sweepDirectory = -1;
char sweepName[256];

bool endsWith(const char* name, const char* end) {
    const std::size_t length = std::strlen(name);
    const std::size_t size = std::strlen(end);
    return length >= size && std::strcmp(name + length - size, end) == 0;
}

// TAVRELIN_FAULT_SWAP_AT=write|renameat with TAVRELIN_FAULT_SWAP_TO=PATH: another user who
// may write in MISSIONS puts a link to PATH at the first temporary's name, as `ln -s PATH e;
// mv -T e NAME` does: as its first bytes are written, or just before the call that renames
// it, after every look the tool takes first. `name` is in `directory`, or a full path.
void swapIn(const char* when, int directory, const char* name) {
    static bool swapped = false;
    const char* at = std::getenv("TAVRELIN_FAULT_SWAP_AT");
    const char* to = std::getenv("TAVRELIN_FAULT_SWAP_TO");
    if (swapped || at == nullptr || to == nullptr || std::strcmp(at, when) != 0 || !endsWith(name, ".part")) {
        return;
    }
    swapped = true;
    char link[PATH_MAX];
    std::snprintf(link, sizeof link, "%s.swap", name);
    static const auto realRenameat = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (symlinkat(to, directory, link) != 0 || realRenameat(directory, link, directory, name) != 0) {
        std::fprintf(stderr, "faults: the link could not be swapped in\n");
    }
    // TAVRELIN_FAULT_SIGNAL_AFTER_SWAP=N: then signal N comes.
    if (const char* signal = std::getenv("TAVRELIN_FAULT_SIGNAL_AFTER_SWAP")) {
        raise(std::atoi(signal));
    }
}

// TAVRELIN_FAULT_FDOPENDIR_FAILS: fdopendir fails as it does without memory; the descriptor it
// was given, which it leaves open then, is named on standard error at exit if it is open still.
int refusedListing = -1;
struct stat refusedStatus {};

__attribute__((destructor)) void reportRefusedListing() {
    struct stat status {};
    if (refusedListing >= 0 && fstat(refusedListing, &status) == 0 && status.st_dev == refusedStatus.st_dev &&
        status.st_ino == refusedStatus.st_ino) {
        std::fprintf(stderr, "faults: descriptor %d given to fdopendir is still open\n", refusedListing);
    }
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" DIR* fdopendir(int fd) {
    if (std::getenv("TAVRELIN_FAULT_FDOPENDIR_FAILS") != nullptr) {
        refusedListing = fd;
        fstat(fd, &refusedStatus);
        errno = ENOMEM;
        return nullptr;
    }
    static const auto real = next<DIR* (*)(int)>("fdopendir");
    return real(fd);
}

// TAVRELIN_FAULT_READDIR_UNKNOWN: the listing gives no file types, as some file systems' do.
// Called by its *64 name, as openat is.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" dirent64* readdir64(DIR* listing) {
    static const auto real = next<dirent64* (*)(DIR*)>("readdir64");
    dirent64* entry = real(listing);
    if (entry != nullptr && std::getenv("TAVRELIN_FAULT_READDIR_UNKNOWN") != nullptr) {
        entry->d_type = DT_UNKNOWN;
    }
    return entry;
}

// TAVRELIN_FAULT_FLOCK_ERRNO=N: every flock fails with errno N.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the header names them __fd and so on
extern "C" int flock(int fd, int operation) {
    if (const char* error = std::getenv("TAVRELIN_FAULT_FLOCK_ERRNO")) {
        errno = std::atoi(error);
        return -1;
    }
    // TAVRELIN_FAULT_FLOCK_NEEDS_WRITE: as NFS, no lock on a file opened for reading only.
    if (std::getenv("TAVRELIN_FAULT_FLOCK_NEEDS_WRITE") != nullptr && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    static const auto real = next<int (*)(int, int)>("flock");
    const int result = real(fd, operation);
    if (sweepHolds >= 0 && fd != sweepHolds) {
        const int error = errno;
        unlinkat(sweepDirectory, sweepName, 0);
        close(sweepHolds);
        sweepHolds = -1;
        errno = error;
    }
    return result;
}

// TAVRELIN_FAULT_WRITE_NOTHING: a write to a regular file takes nothing and reports no error.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    struct stat status {};
    if (std::getenv("TAVRELIN_FAULT_WRITE_NOTHING") != nullptr && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        return 0;
    }
    if (std::getenv("TAVRELIN_FAULT_SWAP_AT") != nullptr) {
        char descriptor[32];
        char file[PATH_MAX];
        std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(descriptor, file, sizeof file - 1);
        if (length > 0) {
            file[length] = '\0';
            swapIn("write", AT_FDCWD, file);
        }
    }
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

// TAVRELIN_FAULT_READ_FAILS_AT=N: reads of scenario.res deliver its first N bytes, then fail
// with EIO, as a bad sector does.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* data, size_t size) {
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    const char* at = std::getenv("TAVRELIN_FAULT_READ_FAILS_AT");
    char link[32];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = at != nullptr ? readlink(link, target, sizeof target - 1) : -1;
    constexpr char kInput[] = "/scenario.res";
    if (length < static_cast<ssize_t>(sizeof kInput) - 1 ||
        std::memcmp(target + length - (sizeof kInput - 1), kInput, sizeof kInput - 1) != 0) {
        return real(fd, data, size);
    }
    const off_t position = lseek(fd, 0, SEEK_CUR);
    const off_t end = std::atoll(at);
    if (position >= end) {
        errno = EIO;
        return -1;
    }
    return real(fd, data, std::min(size, static_cast<size_t>(end - position)));
}

// TAVRELIN_FAULT_RENAMEAT_ERRNO=N: every renameat fails with errno N.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (const char* error = std::getenv("TAVRELIN_FAULT_RENAMEAT_ERRNO")) {
        errno = std::atoi(error);
        return -1;
    }
    // TAVRELIN_FAULT_SWEEP_AT_RENAMEAT: another run's sweep gets at a temporary under a name
    // of the run's own just before it is renamed: it removes the file if it can lock it.
    if (std::getenv("TAVRELIN_FAULT_SWEEP_AT_RENAMEAT") != nullptr && endsWith(from, ".part") &&
        !endsWith(from, ".alm.part")) {
        static const auto realFlock = next<int (*)(int, int)>("flock");
        const int sweeper = openat(fromDirectory, from, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (sweeper >= 0 && realFlock(sweeper, LOCK_EX | LOCK_NB) == 0) {
            unlinkat(fromDirectory, from, 0);
        }
        if (sweeper >= 0) {
            close(sweeper);
        }
    }
    swapIn("renameat", fromDirectory, from);
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDirectory, from, toDirectory, to);
}

// TAVRELIN_FAULT_NO_SYSCALL=N: syscall(N, ...) fails with ENOSYS, as on a kernel without it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" long syscall(long number, ...) {
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments) {
        argument = va_arg(list, long);
    }
    va_end(list);
    if (const char* missing = std::getenv("TAVRELIN_FAULT_NO_SYSCALL");
        missing != nullptr && std::atol(missing) == number) {
        errno = ENOSYS;
        return -1;
    }
    // TAVRELIN_FAULT_SYSCALL_ERRNO=N:E: syscall(N, ...) fails with errno E.
    if (const char* failing = std::getenv("TAVRELIN_FAULT_SYSCALL_ERRNO");
        failing != nullptr && std::atol(failing) == number && std::strchr(failing, ':') != nullptr) {
        errno = std::atoi(std::strchr(failing, ':') + 1);
        return -1;
    }
    static const auto real = next<long (*)(long, ...)>("syscall");
    return real(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}

// TAVRELIN_FAULT_FGETXATTR_ERRNO=E: every fgetxattr fails with errno E.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    if (const char* error = std::getenv("TAVRELIN_FAULT_FGETXATTR_ERRNO")) {
        errno = std::atoi(error);
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
    return real(fd, name, value, size);
}

// TAVRELIN_FAULT_SIGNAL_AFTER_CREATE=N: signal N is raised as soon as a ".part" file has been
// created, before the call returns: the moment between making a temporary and knowing it.
// The tool is built with 64-bit file offsets, so openat is called by its *64 name.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int openat64(int directory, const char* name, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    const int fd = real(directory, name, flags, mode);
    const char* signal = std::getenv("TAVRELIN_FAULT_SIGNAL_AFTER_CREATE");
    const std::size_t length = std::strlen(name);
    if (signal != nullptr && fd >= 0 && (flags & O_CREAT) != 0 && length >= 5 &&
        std::strcmp(name + length - 5, ".part") == 0) {
        raise(std::atoi(signal));
    }
    // TAVRELIN_FAULT_SWEPT_AT_CREATE=held|gone: another run's sweep gets at the first
    // temporary under a name of the run's own (".almap01.alm.PID.1.part") in the moment
    // between its create and its flock: it locks it, and either still holds it when the
    // tool's flock comes (removing it just after), or has removed it and let go already.
    static bool swept = false;
    const char* sweep = std::getenv("TAVRELIN_FAULT_SWEPT_AT_CREATE");
    if (sweep != nullptr && !swept && fd >= 0 && (flags & O_CREAT) != 0 && length >= 5 &&
        std::strcmp(name + length - 5, ".part") == 0 && std::strstr(name, ".alm.part") == nullptr &&
        length < sizeof sweepName) {
        swept = true;
        static const auto realFlock = next<int (*)(int, int)>("flock");
        const int sweeper = real(directory, name, O_RDWR | O_CLOEXEC, 0);
        if (sweeper >= 0 && realFlock(sweeper, LOCK_EX | LOCK_NB) == 0) {
            if (std::strcmp(sweep, "held") == 0) {
                sweepHolds = sweeper;
                sweepDirectory = directory;
                std::strcpy(sweepName, name);
            } else {
                unlinkat(directory, name, 0);
                close(sweeper);
            }
        }
    }
    return fd;
}

// TAVRELIN_FAULT_LOCK_NEVER_MATCHES=LOG: the lock file's name never names the file that was
// opened at it, as on a file system whose inode numbers are not stable; each look at the
// name appends the moment it was made (CLOCK_MONOTONIC, in microseconds) to LOG. Called by its
// *64 name, as openat is.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fstatat64(int directory, const char* name, struct stat64* status, int flags) {
    static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    const int result = real(directory, name, status, flags);
    const char* log = std::getenv("TAVRELIN_FAULT_LOCK_NEVER_MATCHES");
    if (log != nullptr && result == 0 && std::strcmp(name, ".tavrelin.lock") == 0) {
        status->st_ino ^= 0x5A5A;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[32];
        const int size = std::snprintf(line, sizeof line, "%lld\n",
                                       static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            static_cast<void>(write(fd, line, static_cast<size_t>(size)));
            close(fd);
        }
    }
    return result;
}

// Preloaded into the tool by the tests: flock and write failing as some file systems and drivers make them fail.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// TAVRELIN_FAULT_FLOCK_ERRNO=N: every flock fails with errno N.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the header names them __fd and so on
extern "C" int flock(int fd, int operation) {
    if (const char* error = std::getenv("TAVRELIN_FAULT_FLOCK_ERRNO")) {
        errno = std::atoi(error);
        return -1;
    }
    static const auto real = next<int (*)(int, int)>("flock");
    return real(fd, operation);
}

// TAVRELIN_FAULT_WRITE_NOTHING: a write to a regular file takes nothing and reports no error.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    struct stat status {};
    if (std::getenv("TAVRELIN_FAULT_WRITE_NOTHING") != nullptr && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        return 0;
    }
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

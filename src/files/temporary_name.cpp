// Temporary names of mission files: the usual one, one of the process's own, and the sweep's test.
#include "files/temporary_name.hpp"

#include <cstdint>

#include "split/mission_splitter.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tavrelin {
namespace {

constexpr std::string_view kSuffix = ".part";

}  // namespace

std::string temporaryName(const std::string& mission) {
    return "." + mission + std::string(kSuffix);
}

std::string ownTemporaryName(const std::string& mission) {
    static std::uint64_t count = 0;
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const long process = ::getpid();
#endif
    return "." + mission + "." + std::to_string(process) + "." + std::to_string(++count) + std::string(kSuffix);
}

bool isTemporaryName(std::string_view entry) {
    return entry.starts_with('.') && entry.ends_with(kSuffix) &&
           missionNumberOf(entry.substr(1, entry.size() - 1 - kSuffix.size())) != 0;
}

}  // namespace tavrelin

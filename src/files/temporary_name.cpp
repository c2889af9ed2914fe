// Temporary names of mission files: the usual one, one of the process's own, and the sweep's test.
#include "files/temporary_name.hpp"

#include <charconv>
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
    constexpr std::string_view prefix = ".almap";
    constexpr std::string_view extension = ".alm";
    if (!entry.starts_with(prefix) || !entry.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view mission = entry.substr(1, entry.size() - 1 - kSuffix.size());
    if (!mission.ends_with(extension)) {
        return false;
    }
    const std::string_view digits =
        mission.substr(prefix.size() - 1, mission.size() - prefix.size() + 1 - extension.size());
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Every digit read, and the number written back as the numbering writes it: no leading
    // zero beyond the two-digit width, no sign, no number it never reaches.
    return error == std::errc{} && end == digits.data() + digits.size() && number != 0 &&
           missionFileName(number) == mission;
}

}  // namespace tavrelin

// Temporary names of mission files: the usual one, one of the process's own, and the sweep's test.
#include "files/temporary_name.hpp"

#include <algorithm>
#include <cstdint>

#include "files/platform/process_id.hpp"
#include "split/mission_splitter.hpp"

namespace tavrelin {
namespace {

constexpr std::string_view kSuffix = ".part";

}  // namespace

std::string temporaryName(const std::string& mission) {
    return "." + mission + std::string(kSuffix);
}

std::string ownTemporaryName(const std::string& mission) {
    static std::uint64_t count = 0;
    return "." + mission + "." + std::to_string(processId()) + "." + std::to_string(++count) + std::string(kSuffix);
}

bool isTemporaryName(std::string_view entry) {
    return entry.starts_with('.') && entry.ends_with(kSuffix) &&
           missionNumberOf(entry.substr(1, entry.size() - 1 - kSuffix.size())) != 0;
}

bool isOwnTemporaryName(std::string_view entry) {
    if (!entry.ends_with(kSuffix)) {
        return false;
    }
    // The count, then the process id, each as std::to_string writes a positive number.
    std::string_view rest = entry.substr(0, entry.size() - kSuffix.size());
    for (int field = 0; field < 2; ++field) {
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos) {
            return false;
        }
        const std::string_view number = rest.substr(dot + 1);
        if (number.empty() || number.front() == '0' ||
            !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        rest = rest.substr(0, dot);
    }
    return isTemporaryName(std::string(rest) + std::string(kSuffix));
}

}  // namespace tavrelin

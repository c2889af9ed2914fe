// Looks up "scenario.res" exactly, then ignoring ASCII case, and accepts only regular files.
#include "scenario_file.hpp"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace tavrelin {
namespace {

template <typename Char>
constexpr Char foldAscii(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

bool equalIgnoringAsciiCase(const fs::path::string_type& a, const fs::path::string_type& b) {
    return std::ranges::equal(a, b, [](auto x, auto y) { return foldAscii(x) == foldAscii(y); });
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

}  // namespace

std::optional<fs::path> findScenarioFile() {
    const fs::path exact{"scenario.res"};
    std::error_code ec;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found) {
        return isRegularFile(exact) ? std::optional(exact) : std::nullopt;
    }
    std::optional<fs::path> found;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (equalIgnoringAsciiCase(name.native(), exact.native()) && isRegularFile(name) &&
            (!found || name.native() < found->native())) {
            found = name;
        }
    }
    return found;
}

}  // namespace tavrelin

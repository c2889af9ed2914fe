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
    if (isRegularFile(exact)) {
        return exact;
    }
    // An exact entry that is no regular file (a directory, a dangling link, a FIFO) is
    // passed over like any other such entry, so it cannot hide a good SCENARIO.RES.
    std::error_code ec;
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

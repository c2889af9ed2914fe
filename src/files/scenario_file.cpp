// Looks up "scenario.res" exactly, then ignoring ASCII case, and takes only regular files it can open.
#include "files/scenario_file.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/file_error.hpp"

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

// With no scenario.res at all: a current directory that has been deleted, one inside a ZIP
// that Explorer opened as a folder (".../Temp/Temp1_tavrelin-1.1-windows-x86.zip/"), or
// simply not the game's.
std::error_code whyNothingIsHere() {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec == std::errc::no_such_file_or_directory) {
        return FileError::DirectoryGone;
    }
    const fs::path zip{".zip"};
    if (std::ranges::any_of(here, [&](const fs::path& part) {
            return equalIgnoringAsciiCase(part.extension().native(), zip.native());
        })) {
        return FileError::InsideZip;
    }
    return std::make_error_code(std::errc::no_such_file_or_directory);
}

}  // namespace

std::error_code openScenarioFile(InputFile& input, fs::path& refused) {
    const fs::path exact{"scenario.res"};
    std::error_code why = input.open(exact);
    if (!why) {
        return {};
    }
    std::error_code ec;
    refused = exact;
    if (isNothingThere(why)) {
        refused.clear();
    }
    // An exact entry that is no regular file (a directory, a dangling link, a FIFO) or that
    // this user may not read is passed over like any other such entry, so it cannot hide a
    // good SCENARIO.RES.
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        fs::path name = it->path().filename();
        if (equalIgnoringAsciiCase(name.native(), exact.native()) && name != exact) {
            candidates.push_back(std::move(name));
        }
    }
    std::ranges::sort(candidates, [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    for (const fs::path& name : candidates) {
        const std::error_code error = input.open(name);
        if (!error) {
            return {};
        }
        if (refused.empty()) {
            refused = name;
            why = error;
        }
    }
    return refused.empty() ? whyNothingIsHere() : why;
}

}  // namespace tavrelin

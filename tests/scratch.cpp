// Scratch directories named after the running test, and file helpers that fail the test loudly.
#include "scratch.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace tavrelin::test {

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    std::string name = "tavrelin-test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name.append("-").append(info->test_suite_name()).append("-").append(info->name());
    }
    std::ranges::replace_if(name, [](char c) { return c == '/' || c == '\\'; }, '_');
    name.append("-").append(std::to_string(counter++));
    std::error_code ec;
    path_ = fs::temp_directory_path(ec) / name;
    fs::remove_all(path_, ec);
    fs::create_directories(path_, ec);
    EXPECT_FALSE(ec) << "cannot create " << path_ << ": " << ec.message();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

std::vector<std::string> missionFiles(const fs::path& dir) {
    const std::vector<std::string> names = entries(dir);
    std::vector<std::string> expected;
    for (std::uint64_t n = 1; n <= names.size(); ++n) {
        expected.push_back(missionFileName(n));
    }
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected) << "in " << dir;
    std::vector<std::string> contents;
    for (std::uint64_t n = 1; n <= names.size(); ++n) {
        contents.push_back(readFile(dir / missionFileName(n)).value_or("<missing>"));
    }
    return contents;
}

}  // namespace tavrelin::test

// Scratch directories named after the running test, and file helpers that fail the test loudly.
#include "scratch.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace tavrelin::test {

// The test's name is for the reader; the process id and a counter make the path unique, as in
// "tavrelin-test-MissionFiles-Name-4242-0". The counter matters to tests that make a new directory
// for each of their cases.
ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    std::string name = "tavrelin-test";
    // Null outside a running test; the name then goes without the test's part.
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name.append("-").append(info->test_suite_name()).append("-").append(info->name());
    }
    // Parameterized suites have a slash in their names, as "Inputs/SplitterCase" does, which would
    // nest directories.
    std::ranges::replace_if(
        name, [](char c) { return c == '/' || c == '\\'; }, '_');
    // The process id keeps two suites running at once (default and sanitize) apart.
#ifdef _WIN32
    const auto process = GetCurrentProcessId();
#else
    const auto process = getpid();
#endif
    name.append("-").append(std::to_string(process)).append("-").append(std::to_string(counter++));
    std::error_code ec;
    path_ = fs::temp_directory_path(ec) / name;
    // create_directories returns true only when it made the directory, so one left over under the
    // same name fails the test too.
    EXPECT_TRUE(fs::create_directories(path_, ec)) << "cannot create " << path_ << ": " << ec.message();
}

ScratchDir::~ScratchDir() {
#ifdef _WIN32
    // Wine can neither delete a link made from the host side nor, when it dangles, step
    // over it, so the host removes the directory.
    hostShell("rm -rf '" + hostPath(path_) + "'");
#else
    std::error_code ec;
    fs::remove_all(path_, ec);
#endif
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failure to write it out shows in the stream state checked
    // next.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
}

// A file that cannot be opened gives nullopt, which differs from the empty string of an empty file
// and compares unequal to any string.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string hostPath(const fs::path& path) {
#ifdef _WIN32
    // Wine's kernel32 knows how its drives map onto the host's file system.
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = unixName != nullptr ? unixName(fs::absolute(path).c_str()) : nullptr;
    EXPECT_NE(name, nullptr) << "not running under Wine: no host path for " << path;
    std::string result = name != nullptr ? name : "";
    // The name was allocated on the process heap, so it is freed here, after the copy.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
#else
    return path.string();
#endif
}

bool hostShell(const std::string& script) {
#ifdef _WIN32
    // Wine's handle on a host process is signalled at once and carries no exit status, so a
    // script that succeeds leaves a marker file, and that is what is waited for.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const fs::path marker = fs::temp_directory_path(ec) / ("tavrelin-host-" + std::to_string(GetCurrentProcessId()) +
                                                           "-" + std::to_string(counter++));
    // The parentheses make && depend on the script as a whole. The script stands inside double
    // quotes, so it must not contain any itself.
    std::wstring command = L"sh -c \"(" + fs::path(script + ") && : >'" + hostPath(marker) + "'").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        ADD_FAILURE() << "cannot start the host's /bin/sh";
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Waits up to 1000 times 10 ms, about ten seconds; a script that fails takes all of it.
    for (int i = 0; i < 1000 && !fs::exists(marker, ec); ++i) {
        Sleep(10);
    }
    // True only if the marker was there to remove, so this is both the result and the cleanup.
    return fs::remove(marker, ec);
#else
    return std::system(script.c_str()) == 0;
#endif
}

// ln stores the target as given, so it need not exist. Both paths are in single quotes and must
// not contain one.
bool hostSymlink(const std::string& target, const fs::path& link) {
    return hostShell("ln -s '" + target + "' '" + hostPath(link) + "'");
}

SmallDisk::SmallDisk(const fs::path& dir, unsigned kib) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    hostDir_ = hostPath(dir);
    // A mount that is refused, as without root, is only recorded, not failed, so the test can
    // decide what to do.
    mounted_ = hostShell("mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs '" + hostDir_ + "' 2>/dev/null");
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        EXPECT_TRUE(hostShell("umount '" + hostDir_ + "'")) << "cannot unmount " << hostDir_;
    }
}

// An error ends the listing without a report: a missing directory gives the same empty list as an
// empty one.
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
    // Expects missions 1 to n without a gap, n being the number of entries: "almap01.alm" and
    // "almap03.alm" fail, since two entries call for "almap02.alm".
    for (std::uint64_t n = 1; n <= names.size(); ++n) {
        expected.push_back(missionFileName(n));
    }
    // Text order is not number order: "almap100.alm" sorts before "almap11.alm". The contents
    // below are gathered by number instead.
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected) << "in " << dir;
    std::vector<std::string> contents;
    for (std::uint64_t n = 1; n <= names.size(); ++n) {
        contents.push_back(readFile(dir / missionFileName(n)).value_or("<missing>"));
    }
    return contents;
}

}  // namespace tavrelin::test

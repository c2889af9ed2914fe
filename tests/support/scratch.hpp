// Test helpers: a fresh scratch directory per case, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelin::test {

// This test process's id: names of its own in shared places keep two suites running at once
// (default and sanitize) apart.
unsigned long processId();

// A new empty directory, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> readFile(const std::filesystem::path& path);

// The host system's own name for `path`: the path itself on POSIX, its Unix name under Wine.
std::string hostPath(const std::filesystem::path& path);

// Runs `script` with the host's /bin/sh, waits for it and tells whether it succeeded. This is
// how the tests stage links, full disks and unreadable files under Wine too, whose files are
// the host's.
bool hostShell(const std::string& script);

// A symbolic link at `link` to `target`, made from the host side; false if that failed.
bool hostSymlink(const std::string& target, const std::filesystem::path& link);

// A tmpfs of `kib` KiB mounted at `dir` (created if need be) for the life of the object: a
// disk that fills up. Mounting needs root; where it fails, mounted() is false.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& dir, unsigned kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string hostDir_;
    bool mounted_ = false;
};

// Skips the test unless `disk` is mounted.
#define REQUIRE_MOUNTED(disk) \
    if (!(disk).mounted())    \
    GTEST_SKIP() << "mounting a small tmpfs needs root"

// A program started in `dir` with its standard output in the file `output`, running beside
// the test until wait().
class Child {
public:
    struct Options {
        // Standard error's file; none: the test's own.
        std::filesystem::path errors;
        // Standard error on standard output's file, as `2>&1` puts it; `errors` is unused.
        bool errorsWithOutput = false;
#ifndef _WIN32
        // A user id to run as (with no supplementary groups but `groups`), or -1.
        int asUser = -1;
        std::vector<unsigned> groups;
        // Signals set to be ignored before the program starts, as nohup and a shell's `&` do.
        std::vector<int> ignoredSignals;
#endif
    };

    Child(const std::filesystem::path& program, const std::filesystem::path& dir, const std::filesystem::path& output,
          const Options& options);
    Child(const std::filesystem::path& program, const std::filesystem::path& dir, const std::filesystem::path& output)
        : Child(program, dir, output, Options{}) {}
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    struct Status {
        int exitCode = -1;
        // The signal that ended it, on POSIX; 0 if it exited.
        int signal = 0;
    };
    // Waits for the program to end.
    Status wait();
    // Whether it is still running.
    bool running() const;
#ifdef _WIN32
    // Ends it at once, as Task Manager's End task does: for a run that would never end.
    void terminate() const;
#else
    void kill(int signal) const;
    // Stops it with SIGSTOP and returns once it has stopped: a write it was in has ended.
    bool stop() const;
#endif

private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
    bool waited_ = false;
    Status status_;
};

// Names of the entries of `dir`, sorted, hidden ones included.
std::vector<std::string> entries(const std::filesystem::path& dir);

// The contents of the mission files in `dir`, in mission order; fails the test unless `dir`
// holds exactly almap01.alm, almap02.alm, ... and nothing else.
std::vector<std::string> missionFiles(const std::filesystem::path& dir);

}  // namespace tavrelin::test

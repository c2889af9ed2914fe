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
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

#include "split/mission_splitter.hpp"

namespace fs = std::filesystem;

namespace tavrelin::test {

unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The test's name makes a directory easy to recognise, the process id keeps parallel runs apart,
// and the counter separates several directories made by one test.
ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    std::string name = "tavrelin-test";
    // There is no current test outside a running one, for instance in a global object's
    // constructor; the name then goes without that part.
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        name.append("-").append(info->test_suite_name()).append("-").append(info->name());
    }
    // Parameterised tests have slashes in their names, as in "Inputs/SplitterCase", which would
    // otherwise become nested directories.
    std::ranges::replace_if(
        name, [](char c) { return c == '/' || c == '\\'; }, '_');
    name.append("-").append(std::to_string(processId())).append("-").append(std::to_string(counter++));
    std::error_code ec;
    path_ = fs::temp_directory_path(ec) / name;
    // create_directories() returns false for a directory that already exists, so a leftover of the
    // same name fails the test instead of being shared.
    EXPECT_TRUE(fs::create_directories(path_, ec)) << "cannot create " << path_ << ": " << ec.message();
}

ScratchDir::~ScratchDir() {
#ifdef _WIN32
    // Wine can neither delete a link made from the host side nor, when it dangles, step
    // over it, so the host removes the directory.
    hostShell("rm -rf '" + hostPath(path_) + "'");
#else
    std::error_code ec;
    // Links are removed and not followed, so what they point to outside the directory stays.
    fs::remove_all(path_, ec);
#endif
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a disk that fills up at the last moment still shows in the
    // check below.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
}

// An empty file gives an empty string; nullopt means the file could not be opened, so tests can
// tell the two apart.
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
    // Looked up at run time because only Wine's kernel32 exports it; elsewhere the pointer is null
    // and the check below fails the test.
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = unixName != nullptr ? unixName(fs::absolute(path).c_str()) : nullptr;
    EXPECT_NE(name, nullptr) << "not running under Wine: no host path for " << path;
    // The name lives on the process heap and is ours to free, so it is copied out first.
    std::string result = name != nullptr ? name : "";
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
    const fs::path marker = fs::temp_directory_path(ec) /
                            ("tavrelin-host-" + std::to_string(processId()) + "-" + std::to_string(counter++));
    // The parentheses run the script in a subshell, so an `exit` in it cannot skip the marker. The
    // whole stands between double quotes, which is why the helpers here quote paths with single
    // ones.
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
    // Waits up to 1000 times 10 ms, about ten seconds. A script that fails leaves no marker, so it
    // uses up the whole wait before false is returned.
    for (int i = 0; i < 1000 && !fs::exists(marker, ec); ++i) {
        Sleep(10);
    }
    // True only if the marker was there, so this both gives the answer and clears up.
    return fs::remove(marker, ec);
#else
    return std::system(script.c_str()) == 0;
#endif
}

// `target` goes into the link as given, without hostPath(), so relative and dangling links can be
// made; only the link's own place is translated.
bool hostSymlink(const std::string& target, const fs::path& link) {
    return hostShell("ln -s '" + target + "' '" + hostPath(link) + "'");
}

SmallDisk::SmallDisk(const fs::path& dir, unsigned kib) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    hostDir_ = hostPath(dir);
    // Errors are silenced because lacking the right to mount is an expected case, which
    // REQUIRE_MOUNTED turns into a skip.
    mounted_ = hostShell("mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs '" + hostDir_ + "' 2>/dev/null");
}

// Inside a ScratchDir, declare the disk after the directory: it is then destroyed first, and a
// directory cannot be removed while something is mounted on it.
SmallDisk::~SmallDisk() {
    if (mounted_) {
        EXPECT_TRUE(hostShell("umount '" + hostDir_ + "'")) << "cannot unmount " << hostDir_;
    }
}

Child::Child(const fs::path& program, const fs::path& dir, const fs::path& output, const Options& options) {
#ifdef _WIN32
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const fs::path& path) {
        return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    };
    const HANDLE out = create(output);
    const HANDLE errors = options.errorsWithOutput ? out
                          : options.errors.empty() ? GetStdHandle(STD_ERROR_HANDLE)
                                                   : create(options.errors);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = errors;
    std::wstring command = L"\"" + program.wstring() + L"\"";
    PROCESS_INFORMATION process{};
    if (out == INVALID_HANDLE_VALUE || CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                                      nullptr, dir.c_str(), &startup, &process) == 0) {
        ADD_FAILURE() << "cannot start " << program;
    } else {
        CloseHandle(process.hThread);
        process_ = process.hProcess;
    }
    // The program has inherited its own copies, so the test's are closed whether or not the start
    // succeeded.
    if (out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
    }
    // Closes only a handle opened here: not `out` a second time, nor the test's own standard
    // error.
    if (!options.errorsWithOutput && !options.errors.empty() && errors != INVALID_HANDLE_VALUE) {
        CloseHandle(errors);
    }
#else
    pid_ = fork();
    if (pid_ == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errors = options.errorsWithOutput ? fd
                           : options.errors.empty()
                               ? STDERR_FILENO
                               : ::open(options.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // No core files from the signals whose default makes one.
        const rlimit noCore{0, 0};
        // Both files are opened before chdir(), so relative output paths count from the test's
        // directory, and before the change of user, so that user needs no right to create them. A
        // relative `program` is resolved only later, from `dir`.
        if (fd < 0 || errors < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0 ||
            chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0) {
            // _exit() leaves without running the test process's exit handlers or flushing its
            // copied buffers. The test sees exit code 127, as a shell gives for a command it
            // cannot find.
            _exit(127);
        }
        // Ignored signals stay ignored across exec, whereas handlers would be reset.
        for (const int signal : options.ignoredSignals) {
            std::signal(signal, SIG_IGN);
        }
        // Root's supplementary groups go first, or the user would keep them.
        const std::vector<gid_t> groups(options.groups.begin(), options.groups.end());
        // The user id changes last: once root is given up, setgroups() and setgid() would be
        // refused. `asUser` serves as the group id too.
        if (options.asUser != -1 &&
            (setgroups(groups.size(), groups.data()) != 0 || setgid(static_cast<gid_t>(options.asUser)) != 0 ||
             setuid(static_cast<uid_t>(options.asUser)) != 0)) {
            _exit(127);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_GT(pid_, 0) << "cannot start " << program;
#endif
}

// A child nobody waited for is killed and reaped on POSIX. On Windows the destructor waits for it
// to end by itself, so a run that would not end needs terminate() first.
Child::~Child() {
    if (!waited_) {
#ifndef _WIN32
        kill(SIGKILL);
#endif
        wait();
    }
#ifdef _WIN32
    if (process_ != nullptr) {
        CloseHandle(process_);
    }
#endif
}

Child::Status Child::wait() {
    if (waited_) {
        return status_;
    }
    // Set before waiting, because a child can be reaped only once; later calls return the stored
    // status. A child that never started keeps exit code -1, as does one ended by a signal.
    waited_ = true;
#ifdef _WIN32
    DWORD code = 0;
    if (process_ != nullptr && WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process_, &code) != 0) {
        status_.exitCode = static_cast<int>(code);
    }
#else
    int raw = 0;
    if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_) {
        if (WIFEXITED(raw)) {
            status_.exitCode = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            status_.signal = WTERMSIG(raw);
        }
    }
#endif
    return status_;
}

bool Child::running() const {
    if (waited_) {
        return false;
    }
#ifdef _WIN32
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
#else
    siginfo_t info{};
    // WNOWAIT leaves an ended child to be reaped, so wait() still gets its status. With WNOHANG, a
    // child that is still running gives success and a zero si_pid.
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
#endif
}

#ifdef _WIN32
void Child::terminate() const {
    if (process_ != nullptr) {
        TerminateProcess(process_, 1);
    }
}
#else
void Child::kill(int signal) const {
    // After a failed fork the pid is -1, which kill() would take as every process it may signal.
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
}

// The wait blocks until the stop has taken effect and leaves the child's state for wait(). Send
// SIGCONT or SIGKILL before calling wait(), or it would block on the stopped child.
bool Child::stop() const {
    siginfo_t info{};
    return pid_ > 0 && ::kill(pid_, SIGSTOP) == 0 &&
           waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOWAIT) == 0 && info.si_code == CLD_STOPPED;
}
#endif

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors end the loop without throwing, so a missing directory gives an empty list.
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
    // Sorted as strings, like entries(), because past 99 that differs from mission order:
    // almap100.alm comes before almap11.alm.
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected) << "in " << dir;
    std::vector<std::string> contents;
    // Reads by number, so the contents come in mission order. With almap01.alm and a stray file,
    // two names are expected, the check above fails and the second content is "<missing>".
    for (std::uint64_t n = 1; n <= names.size(); ++n) {
        contents.push_back(readFile(dir / missionFileName(n)).value_or("<missing>"));
    }
    return contents;
}

}  // namespace tavrelin::test

// Signal and console control handlers that remove the one unfinished mission file.
#include "files/interrupt.hpp"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace tavrelin::interrupt {
namespace {

using Char = std::filesystem::path::value_type;

// Two buffers: the next path is written into the one the handler is not looking at, and
// only then published. The handler reads the published pointer once.
constexpr std::size_t kMaxPath = 32768;
Char paths[2][kMaxPath];
std::atomic<const Char*> watched{nullptr};
int spare = 0;

void removeWatched() {
    if (const Char* path = watched.load()) {
#ifdef _WIN32
        DeleteFileW(path);
#else
        ::unlink(path);
#endif
    }
}

#ifdef _WIN32
BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    removeWatched();
    // The status Windows gives a process that Ctrl-C ends.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
#else
extern "C" void onSignal(int signal) {
    removeWatched();
    // Raised again under the default action, it ends the process once this handler returns;
    // the directory's lock goes with the process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

}  // namespace

void install() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void watch(const std::filesystem::path& path) {
    const auto& name = path.native();
    if (name.size() >= kMaxPath) {
        unwatch();
        return;
    }
    Char* const buffer = paths[spare];
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Char));
    watched.store(buffer);
    spare ^= 1;
}

void unwatch() {
    watched.store(nullptr);
}

}  // namespace tavrelin::interrupt

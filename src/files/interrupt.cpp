// Signal and console control handlers that remove the one unfinished mission file and the lock file.
#include "files/interrupt.hpp"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#endif

namespace tavrelin::interrupt {
namespace {

#ifdef _WIN32
struct FileToRemove {
    wchar_t path[32768];
};
#else
struct FileToRemove {
    int directory;
    char name[NAME_MAX + 1];
};
#endif

// Two buffers: the next file is written into the one the handler is not looking at, and
// only then published. The handler reads what is published once.
FileToRemove buffers[2];
int spare = 0;

#ifdef _WIN32
// The control handler runs on a thread of its own: it reads an atomic, which must take no lock.
std::atomic<const FileToRemove*> watched{nullptr};
static_assert(std::atomic<const FileToRemove*>::is_always_lock_free);
#else
struct LockFile {
    int directory;
    const char* name;
};
LockFile lockFile;
// A signal handler interrupts the run's own thread, so what it reads is published as a
// volatile sig_atomic_t, which a handler may read on every machine: an atomic pointer takes
// a lock in the armel build, whose code is for ARMv5TE, Debian armel's baseline, which has
// no compare-and-swap (the ARMv6 it runs on has one, which that code does not use). The
// buffer (-1 for none) and whether the lock file is held; a signal fence orders the writes
// before them.
volatile std::sig_atomic_t watchedBuffer = -1;
volatile std::sig_atomic_t lockHeld = 0;
#endif

#ifdef _WIN32
// A critical section, not an SRW lock, which Windows XP lacks. Made before main, so before
// any handler can run. On XP, EnterCriticalSection may raise an exception when memory is low
// unless the section's event exists beforehand: the spin count's high bit makes it here.
struct HandlerSection {
    CRITICAL_SECTION section{};
    HandlerSection() {
        if (!InitializeCriticalSectionAndSpinCount(&section, 0x80000000)) {
            InitializeCriticalSection(&section);
        }
    }
};
HandlerSection handlerSection;

BOOL WINAPI onControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    // Never left: the process ends while it holds the section, and the run's thread never
    // moves on.
    EnterCriticalSection(&handlerSection.section);
    if (const FileToRemove* file = watched.load()) {
        DeleteFileW(file->path);
    }
    // The status Windows gives a process that Ctrl-C ends. TerminateProcess, not ExitProcess:
    // the run's thread may hold a lock of the C runtime that DLL detach would wait for.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}
#else
// Every signal whose default action ends the process, but SIGKILL, which cannot be caught,
// and SIGPIPE and SIGXFSZ, which the run ignores; the real-time signals as well. Those a
// program's own fault raises (SIGSEGV and its kin) are here too: the file goes, and then
// the default action ends the process as before, with its core.
constexpr int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The table, and SIGRTMIN to SIGRTMAX, which are no constants.
template <typename Each>
void forEachEnding(Each each) {
    for (const int signal : kEnding) {
        each(signal);
    }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        each(signal);
    }
#endif
}

extern "C" void onSignal(int signal) {
    const std::sig_atomic_t buffer = watchedBuffer;
    const bool locked = lockHeld != 0;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (buffer >= 0) {
        const FileToRemove& file = buffers[buffer];
        ::unlinkat(file.directory, file.name, 0);
    }
    if (locked) {
        ::unlinkat(lockFile.directory, lockFile.name, 0);
    }
    // Raised again under the default action, it ends the process once this handler returns;
    // the directory's lock goes with the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
#endif

}  // namespace

void install() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onControl, TRUE);
#else
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    forEachEnding([&](int signal) { sigaddset(&action.sa_mask, signal); });
    // Only where the default action holds: a signal ignored at start (nohup, a script's `&`)
    // stays ignored, and a handler already here, which only this process's own runtime can
    // have set before main (a sanitizer's), keeps its report.
    forEachEnding([&](int signal) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL) {
            sigaction(signal, &action, nullptr);
        }
    });
#endif
}

#ifdef _WIN32
void watch(const std::filesystem::path& path) {
    const std::wstring& name = path.native();
    if (name.size() >= sizeof FileToRemove::path / sizeof(wchar_t)) {
        unwatch();
        return;
    }
    FileToRemove& buffer = buffers[spare];
    std::memcpy(buffer.path, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    watched.store(&buffer);
    spare ^= 1;
}

void unwatch() {
    watched.store(nullptr);
}

HandlerLock::HandlerLock() {
    EnterCriticalSection(&handlerSection.section);
}

HandlerLock::~HandlerLock() {
    LeaveCriticalSection(&handlerSection.section);
}
#else
void watch(int directory, const char* name) {
    const std::size_t size = std::strlen(name);
    if (size >= sizeof FileToRemove::name) {
        unwatch();
        return;
    }
    FileToRemove& buffer = buffers[spare];
    buffer.directory = directory;
    std::memcpy(buffer.name, name, size + 1);
    std::atomic_signal_fence(std::memory_order_release);
    watchedBuffer = spare;
    spare ^= 1;
}

void unwatch() {
    watchedBuffer = -1;
}

void watchLock(int directory, const char* name) {
    lockFile = {directory, name};
    std::atomic_signal_fence(std::memory_order_release);
    lockHeld = 1;
}

void unwatchLock() {
    lockHeld = 0;
}

HandlerLock::HandlerLock() = default;
HandlerLock::~HandlerLock() = default;
#endif

}  // namespace tavrelin::interrupt

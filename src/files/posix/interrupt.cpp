// POSIX: signal handlers that remove the one unfinished mission file and the lock file.
#include "files/interrupt.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include "files/posix/interrupt_watch.hpp"
#include "files/posix/same_file.hpp"

namespace tavrelin::interrupt {
namespace {

struct FileToRemove {
    int directory;
    // A descriptor of the file, or -1 before the file is known.
    int held;
    char name[NAME_MAX + 1];
};

// Two buffers: the next file is written into the one the handler is not looking at, and
// only then published. The handler reads what is published once.
FileToRemove buffers[2];
int spare = 0;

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
        if (file.held < 0 || tavrelin::namesHeldFile(file.directory, file.name, file.held)) {
            ::unlinkat(file.directory, file.name, 0);
        }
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

}  // namespace

void install() {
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
}

void watch(int directory, const char* name, int held) {
    const std::size_t size = std::strlen(name);
    if (size >= sizeof FileToRemove::name) {
        unwatch();
        return;
    }
    FileToRemove& buffer = buffers[spare];
    buffer.directory = directory;
    buffer.held = held;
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

}  // namespace tavrelin::interrupt

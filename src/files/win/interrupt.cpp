// Windows: the console control handler that removes the one unfinished mission file.
#include "files/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "files/win/interrupt_watch.hpp"
#include "files/win/same_file.hpp"

namespace tavrelin::interrupt {
namespace {

struct FileToRemove {
    tavrelin::FileIdentity file;
    wchar_t path[32768];
};

// Two buffers: the next file is written into the one the handler is not looking at, and
// only then published. The handler reads what is published once.
FileToRemove buffers[2];
int spare = 0;

// The control handler runs on a thread of its own: it reads an atomic, which must take no lock.
std::atomic<const FileToRemove*> watched{nullptr};
static_assert(std::atomic<const FileToRemove*>::is_always_lock_free);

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
    // Only while the path is still the file: under Wine DeleteFileW on a link made on the
    // host deletes what it leads to.
    if (const FileToRemove* file = watched.load(); file != nullptr && namesFile(file->path, file->file)) {
        DeleteFileW(file->path);
    }
    // The status Windows gives a process that Ctrl-C ends. TerminateProcess, not ExitProcess:
    // the run's thread may hold a lock of the C runtime that DLL detach would wait for.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void install() {
    SetConsoleCtrlHandler(onControl, TRUE);
}

void watch(const std::filesystem::path& path, void* held) {
    const std::wstring& name = path.native();
    if (name.size() >= sizeof FileToRemove::path / sizeof(wchar_t)) {
        unwatch();
        return;
    }
    FileToRemove& buffer = buffers[spare];
    buffer.file = identityOf(held);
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

}  // namespace tavrelin::interrupt

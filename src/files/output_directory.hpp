// The directory the missions go into: MISSIONS where it can be, held open and locked for the run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "files/native_handle.hpp"
#include "files/platform/private_state.hpp"

namespace tavrelin {

// Creates "MISSIONS" in the current directory if need be and returns it; returns the empty
// path (the current directory) when no directory of that name can be had, as when a file
// named MISSIONS is in the way, and then `why` says why (refusedByFolder() of the game
// directory when that takes no new directory).
std::filesystem::path prepareMissionsDirectory(std::error_code& why);

// Makes the directory `path` with the system's own call, so that a refusal is the system's
// error (on Windows in its words); an entry already there is an error too.
std::error_code makeDirectory(const std::filesystem::path& path);

// The pause between two looks at a lock that another run holds: 20 ms, with the player told
// once (`waiting`), when the wait has lasted a second.
class LockWait {
public:
    explicit LockWait(const std::function<void()>& waiting);
    void operator()();
    // Whether the player has been told.
    bool told() const { return told_; }

private:
    const std::function<void()>& waiting_;
    std::chrono::steady_clock::time_point started_;
    bool told_ = false;
};

// A directory held open for the run. On POSIX every mission file is created, renamed and
// removed relative to it, so all of them land in the directory that was locked even if the
// game directory is renamed or replaced during the run.
class OutputDirectory {
public:
    OutputDirectory() = default;
    // Gives up the lock and removes its file.
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    // Opens `path`, the empty path meaning the current directory. On POSIX a directory the
    // user may write but not read is still opened, for writing through it only: it can then
    // be locked but not swept.
    std::error_code open(const std::filesystem::path& path);

    // Holds the directory against other runs of this tool until the object goes, by the
    // regular file kLockName in it, created if need be and removed when the object goes:
    // flock and a record lock on its first byte on POSIX, opened read-write since NFS locks
    // no file opened for reading alone; opened without sharing and that byte locked on
    // Windows, where a file the run creates is deleted on close and one that was there (a
    // power failure's) stays. The byte keeps runs under Wine and native runs apart. The system lets go when the
    // process ends, however it ends. While another run holds it, waits, calling `waiting`
    // once when that has lasted about a second. A link at the name is never followed into
    // a delete: the run goes on without the lock. So does it on POSIX in a directory where
    // there can be no lock (no such file may be made, or the file system has no locks). On
    // Windows anything else that refuses the name (a directory, no right to make files) is
    // an error.
    std::error_code lock(const std::function<void()>& waiting);

    // Whether lock() took the lock.
    bool locked() const { return locked_; }

    // Why lock() went on without the lock in a directory that could have had one, which the
    // player is told: runs there at the same time are not kept apart. Refused: the lock
    // file is there, but this user may not open it (lockRefusal() says why); Slipping: the
    // file locked never stayed at the name, however often it was tried.
    enum class Unkept { No, Refused, Slipping };
    Unkept unkept() const { return unkept_; }
    std::error_code lockRefusal() const { return lockRefusal_; }

    // Removes what runs that were killed outright left: with the lock, every
    // ".almapNN.alm.part" of a number the numbering makes (links are removed, never
    // followed), since no other run writes under those names; on POSIX, with the lock or
    // without, every ".almapNN.alm.PID.N.part" that is a regular file no process holds a
    // lock on, since the run writing one holds it locked (see MissionFile). Where the file
    // system has no locks, a run's own names are left: a live run's cannot be told from a
    // killed one's. On POSIX the listing also notes the mission files there for
    // missionsAfter().
    void removeStaleTemporaries();

    // The numbers of the mission files in it past `last` (names the numbering makes, of
    // anything but a directory), in order, for a run that wrote missions up to `last`: from
    // the sweep's listing where there was one, else from a listing now; with no look at each
    // file. None where it cannot be listed.
    std::vector<std::uint64_t> missionsAfter(std::uint64_t last) const;

    static constexpr const char* kLockName = ".tavrelin.lock";

    // The path it was opened by, the empty path for the current directory.
    const std::filesystem::path& path() const { return path_; }

    // What the messages call the file `name` in it: "MISSIONS/almap03.alm".
    std::filesystem::path pathOf(const std::string& name) const { return path_ / name; }

    // What the platform keeps of it, for the platform's own mission files
    // (files/posix/private_state.hpp, files/win/private_state.hpp).
    const OutputDirectoryState& state() const { return state_; }

private:
    std::filesystem::path path_;
    // Before lockFile_, so that the directory it holds on POSIX is closed after the lock.
    OutputDirectoryState state_;
    NativeHandle lockFile_;
    bool locked_ = false;
    Unkept unkept_ = Unkept::No;
    std::error_code lockRefusal_;
};

}  // namespace tavrelin

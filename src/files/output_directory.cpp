// MISSIONS: where the missions go when it can be had.
#include "files/output_directory.hpp"

#include <thread>

#include "files/file_error.hpp"

namespace fs = std::filesystem;

namespace tavrelin {

fs::path prepareMissionsDirectory(std::error_code& why) {
    fs::path missions{"MISSIONS"};
    why = makeDirectory(missions);
    if (why) {
        why = refusedByFolder({}, why);
    }
    std::error_code ec;
    // This check decides, not makeDirectory's result: is_directory follows links, so a link to a
    // directory will do, and an earlier error is then dropped.
    if (fs::is_directory(missions, ec)) {
        why.clear();
        return missions;
    }
    // An empty path thus never comes back without a reason.
    if (!why) {
        why = std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

LockWait::LockWait(const std::function<void()>& waiting)
    : waiting_(waiting), started_(std::chrono::steady_clock::now()) {}

void LockWait::operator()() {
    // Told once at most: with 20 ms sleeps, a wait under a second, some 50 calls, stays silent.
    if (!told_ && std::chrono::steady_clock::now() - started_ >= std::chrono::seconds(1)) {
        told_ = true;
        waiting_();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace tavrelin

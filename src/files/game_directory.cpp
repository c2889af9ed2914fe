// Finds the input, prepares and locks the output directory, and hands both to the run.
#include "files/game_directory.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "files/directory_sink.hpp"
#include "files/file_error.hpp"
#include "files/input_file.hpp"
#include "files/output_directory.hpp"
#include "files/scenario_file.hpp"
#include "run/quoted_path.hpp"

namespace tavrelin {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
#define TAVRELIN_FOLDER "folder"
#else
#define TAVRELIN_FOLDER "directory"
#endif

// What the file layer found out for itself about a file, said as the player needs it: "{}"
// is the file's name. InsideZip and DirectoryGone have lines of their own.
struct Words {
    FileError error;
    std::string_view words;
};
constexpr Words kWords[] = {
    {FileError::UnderProgramFiles,
     "Windows lets no program write in {}: copy that folder to one of your own, such as C:\\Games, and run this "
     "tool in the copy"},
#ifdef _WIN32
    {FileError::ReadOnlyMission,
     "{} is read-only, so it was kept: to have it replaced, clear the Read-only box in its Properties and run this "
     "tool again"},
#else
    {FileError::ReadOnlyMission,
     "{} is read-only, so it was kept: to have it replaced, make it writable (chmod u+w {}) and run this tool again"},
#endif
    {FileError::DirectoryAtMission,
     "{} is a " TAVRELIN_FOLDER ", not a mission file: move it away or rename it, and run this tool again"},
    {FileError::InputIsDirectory, "{} is a " TAVRELIN_FOLDER ", not a file"},
    {FileError::InputIsFifo, "{} is a FIFO (a named pipe), not a file"},
    {FileError::InputIsSocket, "{} is a socket, not a file"},
    {FileError::InputIsDevice, "{} is a device, not a file"},
    {FileError::InputIsOther, "{} is not a file"},
    {FileError::InputLinksToDirectory, "{} is a link to a " TAVRELIN_FOLDER ", not to a file"},
    {FileError::InputLinksToFifo, "{} is a link to a FIFO (a named pipe), not to a file"},
    {FileError::InputLinksToSocket, "{} is a link to a socket, not to a file"},
    {FileError::InputLinksToDevice, "{} is a link to a device, not to a file"},
    {FileError::InputLinksToOther, "{} is a link to something that is not a file"},
    {FileError::InputLinksToNothing, "{} is a link to something that does not exist"},
    {FileError::LockHasOtherNames,
     "{} is a hard link to another file, so it cannot keep runs apart: delete it (the file keeps its other names)"},
    {FileError::MissionSwapped,
     "{} was swapped for something else while it was written, so it was not put in place: "
     "another program or user changes files in that " TAVRELIN_FOLDER},
    {FileError::LinkAtMission,
     "{} is a link made outside Windows, which Wine cannot replace without changing what it "
     "leads to: remove the link itself outside Wine, with rm, and run this tool again"},
};

// The path as every line shows it, quoted so that a name with control characters in it can
// neither drive the terminal nor break the line: from the system's own form (bytes on
// POSIX, UTF-16 on Windows), which holds names that no conversion to UTF-8 would take.
std::string named(const fs::path& file) {
    constexpr Backslash backslash = fs::path::preferred_separator == '\\' ? Backslash::Separator : Backslash::InName;
    const fs::path shown = file.empty() ? fs::path(".") : file;
    return quotedPath(shown.native(), backslash);
}

std::string line(std::string_view text) {
    return "tavrelin: " + std::string(text) + "\n";
}

// The game directory, as the lines name it.
fs::path gameDirectory() {
    std::error_code unknown;
    return fs::current_path(unknown);
}

// Its words in kWords with `name` put in; the category's words for one that has none there.
std::string whatIsWrong(const std::string& name, FileError error) {
    const auto* const found = std::ranges::find(kWords, error, [](const Words& w) { return w.error; });
    if (found == std::end(kWords)) {
        return name + ": " + std::error_code(error).message();
    }
    std::string said;
    std::string_view rest = found->words;
    for (std::size_t at = rest.find("{}"); at != std::string_view::npos; at = rest.find("{}")) {
        said.append(rest.substr(0, at)).append(name);
        rest.remove_prefix(at + 2);
    }
    return said.append(rest);
}

// "tavrelin: MISSIONS/almap03.alm: Permission denied\n": the file and the system's reason,
// or what the file layer found wrong with it; for a folder that takes no file, what to do.
std::string reason(const fs::path& file, std::error_code error) {
    if (error.category() == fileErrorCategory()) {
        return line(whatIsWrong(named(file), static_cast<FileError>(error.value())));
    }
    std::string said = line(named(file) + ": " + systemReason(error));
    if (isReadOnlyFolder(error)) {
        // Nothing the player does in this folder mends it, as it does a full disk: a copy of
        // the game where they may write does.
#ifdef _WIN32
        said += line(
            "no file can be written here: copy the game's folder to one of your own, such as C:\\Games, and run "
            "this tool in the copy");
#else
        said += line(
            "no file can be written here: copy the game's directory into your home directory, and run this tool "
            "in the copy");
#endif
    }
    return said;
}

// The folder is the cause, not the file that could not be made in it.
bool folderIsTheCause(std::error_code error) {
    return error.category() == folderCategory() || error == FileError::UnderProgramFiles;
}

}  // namespace

Outcome runInGameDirectory(ExtractionRun& run, const ExtractionRun::Say& complain, bool errorsOnScreen) {
    InputFile input;
    fs::path refused;
    if (const std::error_code ec = openScenarioFile(input, refused)) {
        const Outcome outcome = run.inputMissing();
        if (!refused.empty()) {
            complain(reason(refused, ec));
        } else if (ec == FileError::DirectoryGone) {
            complain(
                line("the directory this tool was started in has been deleted: run it from the game's "
                     "directory, the one with scenario.res"));
        } else {
            // The most common mistake: the tool started where it was unpacked or downloaded,
            // or inside the ZIP, which Explorer opens as a folder.
            complain(line("no scenario.res in " + named(gameDirectory())) +
                     line(ec == FileError::InsideZip
                              ? "this tool was started inside its ZIP: unpack the ZIP into the game directory "
                                "first, the one with scenario.res, and run it there"
                              : "run this tool from the game's directory, the one with scenario.res"));
        }
        return outcome;
    }
    std::error_code missionsError;
    const fs::path directory = prepareMissionsDirectory(missionsError);
    run.beginScan();
    // MISSIONS that cannot be made is said only when the missions then cannot be written: a
    // file named MISSIONS in the way sends them beside scenario.res, and that works. A
    // folder that takes no file is named, not the file it could not make; and a game
    // directory that took neither MISSIONS nor the missions is one cause, said once.
    const auto failed = [&](const fs::path& file, std::error_code ec) {
        const bool sameCause = folderIsTheCause(missionsError) && folderIsTheCause(ec) && directory.empty();
        if (missionsError) {
            const std::error_code said = std::exchange(missionsError, {});
            complain(reason(said == FileError::UnderProgramFiles ? gameDirectory() : fs::path("MISSIONS"), said));
        }
        if (sameCause) {
            return;
        }
        if (!folderIsTheCause(ec)) {
            complain(reason(file, ec));
        } else {
            complain(reason(directory.empty() || ec == FileError::UnderProgramFiles ? gameDirectory() : directory, ec));
        }
    };
    // A second run in the same directory waits here, having written nothing, until the
    // first has ended; then it clears what a killed run may have left.
    OutputDirectory output;
    fs::path refusedOutput = directory;
    std::error_code ec = output.open(directory);
    if (!ec) {
        refusedOutput = output.pathOf(OutputDirectory::kLockName);
        ec = output.lock([&] { complain("tavrelin: waiting for another run in " + named(directory) + "\n"); });
    }
    if (ec) {
        const Outcome outcome = run.destinationFailed();
        failed(refusedOutput, ec);
        return outcome;
    }
    if (output.unkept() != OutputDirectory::Unkept::No) {
        complain((output.unkept() == OutputDirectory::Unkept::Refused
                      ? reason(refusedOutput, output.lockRefusal())
                      : "tavrelin: " + named(refusedOutput) + ": never stays the file that was locked\n") +
                 "tavrelin: runs in " + named(directory) + " at the same time are not kept apart\n");
    }
    output.removeStaleTemporaries();
    DirectorySink sink(output);
    const Outcome outcome = run.scan(input, sink);
    for (const Failure& failure : run.failures()) {
        if (failure.file.empty()) {
            complain(reason(input.path(), failure.error));
        } else {
            failed(output.pathOf(failure.file), failure.error);
        }
    }
    if (outcome == Outcome::Done) {
        Destination destination;
        destination.input = named(input.path());
        std::error_code unknown;
        const std::filesystem::path here = std::filesystem::current_path(unknown);
        const std::filesystem::path full = unknown ? directory : directory.empty() ? here : here / directory;
        destination.fullPath = named(full);
        destination.folder = directory.empty() ? destination.fullPath : named(directory);
        destination.others = output.missionsAfter(run.missions());
        destination.onScreen = errorsOnScreen;
        if (const std::string lines = run.afterDone(destination); !lines.empty()) {
            complain(lines);
        }
    }
    return outcome;
}

}  // namespace tavrelin

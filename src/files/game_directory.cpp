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
#include "run/words.hpp"

namespace tavrelin {
namespace {

namespace fs = std::filesystem;

// What the file layer found out for itself about a file, said as the player needs it: the
// entry of packaging/words.cmake, whose {file} is the file's name. A folder as Windows names
// it, a directory elsewhere. InsideZip and DirectoryGone have lines of their own.
struct Said {
    FileError error;
    Word word;
};
constexpr Said kSaid[] = {
    {FileError::UnderProgramFiles, Word::ProgramFiles},
#ifdef _WIN32
    {FileError::ReadOnlyMission, Word::ReadOnlyBox},
    {FileError::DirectoryAtMission, Word::FolderAtMission},
    {FileError::InputIsDirectory, Word::InputIsFolder},
    {FileError::InputLinksToDirectory, Word::LinksToFolder},
    {FileError::MissionSwapped, Word::SwappedInFolder},
#else
    {FileError::ReadOnlyMission, Word::ReadOnlyChmod},
    {FileError::DirectoryAtMission, Word::DirectoryAtMission},
    {FileError::InputIsDirectory, Word::InputIsDirectory},
    {FileError::InputLinksToDirectory, Word::LinksToDirectory},
    {FileError::MissionSwapped, Word::SwappedInDirectory},
#endif
    {FileError::InputIsFifo, Word::InputIsFifo},
    {FileError::InputIsSocket, Word::InputIsSocket},
    {FileError::InputIsDevice, Word::InputIsDevice},
    {FileError::InputIsOther, Word::InputIsOther},
    {FileError::InputLinksToFifo, Word::LinksToFifo},
    {FileError::InputLinksToSocket, Word::LinksToSocket},
    {FileError::InputLinksToDevice, Word::LinksToDevice},
    {FileError::InputLinksToOther, Word::LinksToOther},
    {FileError::InputLinksToNothing, Word::LinksToNothing},
    {FileError::LockHasOtherNames, Word::LockLinked},
    {FileError::LinkAtMission, Word::LinkAtMission},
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

// "tavrelin: MISSIONS/almap03.alm: Permission denied\n": the file and the system's reason in
// the system's words, or what the file layer found wrong with it; for a folder that takes no
// file, what to do.
std::string reason(Language language, const fs::path& file, std::error_code error) {
    const std::string name = named(file);
    if (error.category() == fileErrorCategory()) {
        const auto* const found = std::ranges::find(kSaid, static_cast<FileError>(error.value()), &Said::error);
        if (found != std::end(kSaid)) {
            return line(words(language, found->word, {{"file", name}, {"name", name}, {"folder", name}}));
        }
        return line(words(language, Word::Reason, {{"file", name}, {"reason", error.message()}}));
    }
    std::string said = line(words(language, Word::Reason, {{"file", name}, {"reason", systemReason(error)}}));
    if (isReadOnlyFolder(error)) {
        // Nothing the player does in this folder mends it, as it does a full disk: a copy of
        // the game where they may write does.
#ifdef _WIN32
        said += line(words(language, Word::ReadOnlyFolder, {}));
#else
        said += line(words(language, Word::ReadOnlyDirectory, {}));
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
    const Language language = run.language();
    const auto said = [language](Word word, std::initializer_list<Part> parts = {}) {
        return line(words(language, word, parts));
    };
    InputFile input;
    fs::path refused;
    if (const std::error_code ec = openScenarioFile(input, refused)) {
        const Outcome outcome = run.inputMissing();
        if (!refused.empty()) {
            complain(reason(language, refused, ec));
        } else if (ec == FileError::DirectoryGone) {
            complain(said(Word::DirectoryGone));
        } else {
            // The most common mistake: the tool started where it was unpacked or downloaded,
            // or inside the ZIP, which Explorer opens as a folder.
            complain(said(Word::NoScenario, {{"directory", named(gameDirectory())}}) +
                     said(ec == FileError::InsideZip ? Word::InsideZip : Word::RunFromGame));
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
            const std::error_code first = std::exchange(missionsError, {});
            complain(reason(language, first == FileError::UnderProgramFiles ? gameDirectory() : fs::path("MISSIONS"),
                            first));
        }
        if (sameCause) {
            return;
        }
        if (!folderIsTheCause(ec)) {
            complain(reason(language, file, ec));
        } else {
            complain(reason(language,
                            directory.empty() || ec == FileError::UnderProgramFiles ? gameDirectory() : directory, ec));
        }
    };
    // A second run in the same directory waits here, having written nothing, until the
    // first has ended; then it clears what a killed run may have left.
    OutputDirectory output;
    fs::path refusedOutput = directory;
    std::error_code ec = output.open(directory);
    if (!ec) {
        refusedOutput = output.pathOf(OutputDirectory::kLockName);
        ec = output.lock([&] { complain(said(Word::Waiting, {{"folder", named(directory)}})); });
    }
    if (ec) {
        const Outcome outcome = run.destinationFailed();
        failed(refusedOutput, ec);
        return outcome;
    }
    if (output.unkept() != OutputDirectory::Unkept::No) {
        complain((output.unkept() == OutputDirectory::Unkept::Refused
                      ? reason(language, refusedOutput, output.lockRefusal())
                      : said(Word::LockSlipping, {{"lock", named(refusedOutput)}})) +
                 said(Word::NotKeptApart, {{"folder", named(directory)}}));
    }
    output.removeStaleTemporaries();
    DirectorySink sink(output);
    const Outcome outcome = run.scan(input, sink);
    for (const Failure& failure : run.failures()) {
        if (failure.file.empty()) {
            complain(reason(language, input.path(), failure.error));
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

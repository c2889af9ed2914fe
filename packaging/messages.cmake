# Every message the tool writes, its stream and its exit status, written once.
#
# The table in docs/reference.md and the manual page's EXIT STATUS and DIAGNOSTICS are
# generated from it (`cmake -P tools/messages.cmake write`, checked by the
# `messages_generated` test), and the read-mes' "What the messages mean" at configure time;
# the `messages_printed` test runs the tool and holds it to these texts.
#
# tavrelin_message(ID STREAM output|error TEXT line... [PARTS part...] [STATUS n] [AFTER id]
#                  [CASE case...] [WORDS entry...] MEANING text [README text])
# - TEXT: the line as the tool writes it, without its line end; {...} is a part that varies
#   (a file, a directory, the system's reason), shown by the example inside the braces;
#   @TAVRELIN_...@ outside braces are the platform's fixed words below.
# - PARTS: what each {...} of the lines is, in turn: TAVRELIN_PART_<part> below is the
#   pattern that the tool's words there must match.
# - STATUS: the exit status of a run that writes it; none for a line that ends nothing.
# - AFTER: the output message a line on standard error comes with, in the read-mes.
# - CASE: the runs of the `messages_printed` test that must write it (tools/messages.cmake);
#   a line on standard error that no message of its run names fails there. Every message
#   of the platform names one.
# - WORDS: for a line on standard error, which it must have: the entries of words.cmake its
#   lines are made of, in every language the tool speaks. TEXT is the English as the docs
#   show it.
# - MEANING: for docs/reference.md and the manual page; `code` is set as code.
# - README: the players' words in the read-mes, as wrapped there; @TAVRELIN_...@ are the
#   platform's words below. A line on standard error is shown after them.
# Output messages come in the order the read-mes and the tables list them.

include(${CMAKE_CURRENT_LIST_DIR}/words.cmake)

tavrelin_message(done STREAM output
    TEXT "Extracting in progress... Done!"
    STATUS 0
    CASE mission empty
    MEANING "Every mission was written."
    README [[
Every mission was written.]])

tavrelin_message(written STREAM error AFTER done
    TEXT "tavrelin: {24 missions} written to {@TAVRELIN_FOLDER_EXAMPLE@}"
    PARTS count path
    STATUS 0
    CASE written
    WORDS written
    MEANING "After `Done!`, on a terminal or in the console window only (nothing new into a pipe or a file): how many missions were written, and the folder's full path, on a line of its own where both do not fit 80 columns."
    README [[
@TAVRELIN_ON_SCREEN@, a line below says how many, and where:]])

tavrelin_message(no_mission STREAM error AFTER done
    TEXT "tavrelin: {scenario.res} holds no mission mark, so no mission was written"
    PARTS input
    STATUS 0
    CASE empty
    WORDS no_mission
    MEANING "After `Done!`: the file holds no mission, so no mission file was written."
    README [[
If the file holds no mission at all, a line below says why no mission
file was written:]])

tavrelin_message(others STREAM error AFTER done
    TEXT "tavrelin: {MISSIONS} keeps {106 missions} not from this {scenario.res}:"
         "tavrelin: {almap25.alm to almap130.alm}"
    PARTS missions count input missions_list
    STATUS 0
    CASE others
    WORDS others_kept others_stay names_run names_last names_gaps
    MEANING "After `Done!`: mission files past the last one written, from an earlier run on a longer `scenario.res` (before a patch or a mod) or your own, are kept as they are. The second line names them by runs of numbers (`almap03.alm to almap05.alm, almap07.alm and almap100.alm`) while they fit a line, else the first and the last `with gaps`. A folder too long for the first line stands on a line of its own after `tavrelin: 106 missions not from this scenario.res stay in`."
    README [[
Mission files in MISSIONS past the last one written, from an earlier run
on a longer SCENARIO.RES (before a patch or a mod) or your own, are kept
as they are, and named as not from this file:]])

tavrelin_message(input_missing STREAM output
    TEXT "No SCENARIO.RES found. Terminating..."
    STATUS 1
    CASE nothing zip fifo refused gone
    MEANING "No readable `scenario.res` here; nothing was created."
    README [[
There is no SCENARIO.RES file in the directory Tavrelin was started in.
Copy @TAVRELIN_PROGRAM@ into the game directory and run it from there.]])

tavrelin_message(no_scenario STREAM error AFTER input_missing
    TEXT "tavrelin: no scenario.res in {@TAVRELIN_DIRECTORY_EXAMPLE@}"
         "tavrelin: run this tool from the game's directory, the one with scenario.res"
    PARTS path
    STATUS 1
    CASE nothing
    WORDS no_scenario run_from_game
    MEANING "It was started somewhere else (in Downloads, say): it names where it looked."
    README [[
A line below names the directory it looked in:]])

tavrelin_message(inside_zip STREAM error AFTER input_missing
    TEXT "tavrelin: no scenario.res in {@TAVRELIN_ZIP_EXAMPLE@}"
         "tavrelin: this tool was started inside its ZIP: unpack the ZIP into the game directory first, the one with scenario.res, and run it there"
    PARTS path
    STATUS 1
    CASE zip
    WORDS no_scenario inside_zip
    MEANING "The second line, in place of the second line above, when a folder of the path it looked in ends in `.zip`, as when Explorer opens the ZIP and runs the tool from `...\\Temp\\Temp1_tavrelin-VERSION-windows-x86.zip`."
    README [[
and, when that is inside a ZIP that was opened as a folder, not unpacked,
says to unpack the ZIP first:]])

tavrelin_message(scenario_refused STREAM error AFTER input_missing
    TEXT "tavrelin: {scenario.res}: {@TAVRELIN_DENIED_EXAMPLE@}"
    PARTS input reason
    STATUS 1
    CASE refused
    WORDS reason
    MEANING "`scenario.res` is there but cannot be opened, and why."
    README [[
or, if the file is there but cannot be opened, why:]])

tavrelin_message(scenario_not_a_file STREAM error AFTER input_missing
    TEXT "tavrelin: {scenario.res} is {@TAVRELIN_NOT_A_FILE_EXAMPLE@}"
    PARTS input not_a_file
    STATUS 1
    CASE fifo
    WORDS input_is_folder input_is_directory input_is_fifo input_is_socket input_is_device
        input_is_other links_to_folder links_to_directory links_to_fifo links_to_socket links_to_device
        links_to_other links_to_nothing
    MEANING "What stands at the name instead of a file: a directory (a folder on Windows), a FIFO, a socket, a device, a link to one of them (`... is a link to a device, not to a file`), or a link to nothing (`... is a link to something that does not exist`)."
    README [[
or what stands there instead of a file:]])

# Not on Windows, which deletes no folder that a program is in.
if(NOT WIN32)
    tavrelin_message(directory_gone STREAM error AFTER input_missing
        TEXT "tavrelin: the directory this tool was started in has been deleted: run it from the game's directory, the one with scenario.res"
        STATUS 1
        CASE gone
        WORDS directory_gone
        MEANING "Its current directory was removed before it looked."
        README [[
A directory that was deleted after Tavrelin was started in it is said to
be gone:]])
endif()

tavrelin_message(input_unreadable STREAM output
    TEXT "SCENARIO.RES can not be read. Terminating..."
    STATUS 1
    CASE unreadable
    MEANING "Reading failed part way (a bad sector, a removed disk); every mission read in full stays."
    README [[
The file is there but reading it failed part of the way (a damaged disc
or disk, for example). The missions read in full stay in MISSIONS; the
one that was being read when it failed is not written.]])

tavrelin_message(destination_failed STREAM output
    TEXT "Destination file can not be created. Terminating..."
    STATUS 1
    CASE directory read_only read_only_mission
    MEANING "A mission file could not be created, written in full or put in place (disk full, a read-only file or folder, a directory at a mission's name, a file held open on Windows); earlier missions stay, and a mission file from an earlier run is kept whole."
    README [[
A mission file could not be created or written in full:
@TAVRELIN_DESTINATION_REASONS@
Missions written before stay in MISSIONS, and a mission file from an
earlier run is never left half overwritten.]])

tavrelin_message(missions_refused STREAM error AFTER destination_failed
    TEXT "tavrelin: MISSIONS: {@TAVRELIN_READ_ONLY_EXAMPLE@}"
    PARTS reason
    STATUS 1
    CASE read_only
    WORDS reason
    MEANING "No file can be made in `MISSIONS`, or `MISSIONS` cannot be made (a read-only copy of the game, a full disk, a folder this user may not write): said once, and never naming the hidden file it could not make; before another failure's line when `MISSIONS` could not be made and the missions then fail for another reason."
    README [[
Where no file can be made at all (a read-only copy of the game, a full
disk), the line names MISSIONS and the reason, once:]])

tavrelin_message(read_only_folder STREAM error AFTER destination_failed
    TEXT "tavrelin: no file can be written here: copy the game's @TAVRELIN_FOLDER@ @TAVRELIN_COPY_TO@, and run this tool in the copy"
    STATUS 1
    CASE read_only
    WORDS read_only_folder read_only_directory
    MEANING "After the line above, when the disk or the folder takes no file because it is read-only or not this user's to write (a read-only USB stick or disc, a share), not because it is full: nothing done in that folder mends it, a copy of the game in one of the user's own does."
    README [[
and when that is because the disk or folder is read-only or not yours
(a read-only USB stick, a share), a line says what to do:]])

# Windows only; docs/reference.md and the manual page list it for both (TAVRELIN_MESSAGES_ALL, set by
# tools/messages.cmake but for its run of the native tool).
if(WIN32 OR TAVRELIN_MESSAGES_ALL)
    tavrelin_message(program_files STREAM error AFTER destination_failed
        TEXT "tavrelin: Windows lets no program write in {C:\\Program Files\\Turvin}: copy that folder to one of your own, such as C:\\Games, and run this tool in the copy"
        PARTS path
        STATUS 1
        WORDS program_files
        MEANING "On Windows, the game is under `C:\\Program Files` or `C:\\Program Files (x86)`."
        README [[
A game under C:\Program Files or C:\Program Files (x86) gets a line that
Windows lets no program write there, and what to do (see below):]])
endif()

tavrelin_message(read_only_mission STREAM error AFTER destination_failed
    TEXT "tavrelin: {@TAVRELIN_MISSION_EXAMPLE@} is read-only, so it was kept: to have it replaced, {@TAVRELIN_READ_ONLY_FIX@} and run this tool again"
    PARTS mission read_only_fix
    STATUS 1
    CASE read_only_mission
    WORDS read_only_box read_only_chmod
    MEANING "A mission file the user made read-only, kept as it is; on Windows the line says to clear the Read-only box in its Properties."
    README [[
A read-only mission file is kept, and the line says how to make it
writable again:]])

tavrelin_message(directory_at_mission STREAM error AFTER destination_failed
    TEXT "tavrelin: {@TAVRELIN_FIRST_MISSION_EXAMPLE@} is a @TAVRELIN_FOLDER@, not a mission file: move it away or rename it, and run this tool again"
    PARTS mission
    STATUS 1
    CASE directory
    WORDS folder_at_mission directory_at_mission
    MEANING "A directory (a folder on Windows) stands at a mission's name."
    README [[
A @TAVRELIN_FOLDER@ that stands at a mission's name is named as what it is:]])

# Windows only (under Wine), as program_files is.
if(WIN32 OR TAVRELIN_MESSAGES_ALL)
    tavrelin_message(link_at_mission STREAM error AFTER destination_failed
        TEXT "tavrelin: {MISSIONS\\almap01.alm} is a link made outside Windows, which Wine cannot replace without changing what it leads to: remove the link itself outside Wine, with rm, and run this tool again"
        PARTS mission
        STATUS 1
        WORDS link_at_mission
        MEANING "Under Wine, a link made on the host stands at a mission's name and leads to a folder, a device or a read-only file: Wine would refuse to replace it, or delete or move what it leads to, so it is left as it is (on Linux the tool replaces the link itself)."
        README [[
Under Wine, a link made outside Windows at a mission's name that leads
to a folder, a device or a read-only file is left as it is, and the line
says to remove it with rm:]])
endif()

tavrelin_message(mission_swapped STREAM error AFTER destination_failed
    TEXT "tavrelin: {@TAVRELIN_MISSION_EXAMPLE@} was swapped for something else while it was written, so it was not put in place: another program or user changes files in that @TAVRELIN_FOLDER@"
    PARTS mission
    STATUS 1
    CASE swapped
    WORDS swapped_in_folder swapped_in_directory
    MEANING "The unfinished mission file was replaced by something else (a link, another file) while it was written, by another program or another user who may write in the folder; nothing it led to was moved or deleted, and the run stopped there."
    README [[
When something else was put in place of the unfinished mission file while
it was written (by another program or user who may write in the
@TAVRELIN_FOLDER@), nothing it leads to is moved or deleted, and the run
stops and says:]])

tavrelin_message(reason STREAM error
    TEXT "tavrelin: {@TAVRELIN_FILE_EXAMPLE@}: {@TAVRELIN_DENIED_EXAMPLE@}"
    PARTS file reason
    STATUS 1
    CASE unreadable
    WORDS reason
    MEANING "Why a read or a mission file failed: the file and the system's reason (on Windows in Windows' words, above \"Press any key\"). The file is `MISSIONS/.tavrelin.lock` when the file system failed the lock with an error of its own. A read that fails as the mission before it is completed, and that mission failing too, give a line each, the read first."
    README [[
The last two are followed by a line that names the file and gives the
reason, such as]])

tavrelin_message(waiting STREAM error
    TEXT "tavrelin: waiting for another run in MISSIONS"
    CASE waiting
    WORDS waiting
    MEANING "Another run is writing there; this one has waited a second and goes on waiting."
    README [[
A second run started in the same place while the first is still working
waits for it, and after a second says so:]])

# Linux only: Windows' lock is no file that another user's run must open.
if(NOT WIN32)
    tavrelin_message(lock_refused STREAM error
        TEXT "tavrelin: {MISSIONS/.tavrelin.lock}: {Permission denied}"
             "tavrelin: runs in {MISSIONS} at the same time are not kept apart"
        PARTS lock reason missions
        CASE lock_refused
        WORDS reason not_kept_apart
        MEANING "Linux: the lock file is another user's, one you may not open (an older Tavrelin made it under umask 077); this run does not wait for that user's runs, nor they for it, and each mission is still written whole. Remove the file when no run is going."
        README [[
When the lock file is another user's and you may not open it (an older
Tavrelin may have made it so), this run does not wait for that user's
runs, nor they for it, though each mission is still written whole.
Remove the file when no run is going. It says:]])
endif()

# On Windows too, where a run under Wine meets the lock file of Linux runs.
tavrelin_message(lock_slipping STREAM error
    TEXT "tavrelin: {@TAVRELIN_LOCK_EXAMPLE@}: never stays the file that was locked"
         "tavrelin: runs in {MISSIONS} at the same time are not kept apart"
    PARTS lock missions
    CASE lock_slipping
    WORDS lock_slipping not_kept_apart
    MEANING "The file system never shows the file that was locked at its name (tried for about a second, with no other run holding it meanwhile); the run goes on as where there are no locks."
    README [[
When the file system never shows the lock file that was locked at its
name, the run tries for about a second, then goes on as where there are
no locks, and says:]])

# Windows only, as program_files is; docs/reference.md and the manual page list it for both.
if(WIN32 OR TAVRELIN_MESSAGES_ALL)
    tavrelin_message(lock_linked STREAM error
        TEXT "tavrelin: {MISSIONS\\.tavrelin.lock} is a hard link to another file, so it cannot keep runs apart: delete it (the file keeps its other names)"
             "tavrelin: runs in {MISSIONS} at the same time are not kept apart"
        PARTS lock missions
        WORDS lock_linked
        MEANING "Windows: the lock file has another name too (a hard link made to it, or from it to another file, `scenario.res` even); this run neither waits on it nor changes it, and each mission is still written whole. Delete the lock file when no run is going."
        README [[
When the lock file is also another file under another name (a hard
link), this run does not use it to take turns, though each mission is
still written whole. Delete the lock file when no run is going. It says:]])
endif()

# The read-mes' words before and after the messages.
set(TAVRELIN_MESSAGES_OPENING [[
Each message is quoted as Tavrelin shows it, and what it means below it.
The lines it may show after a message are quoted indented; one too long
for this page is broken here, and its rest indented two more.]])
set(TAVRELIN_MESSAGES_CLOSING [[
@TAVRELIN_REASON_WHERE@
.tavrelin.lock is the file by which two runs take turns, and something other
than a plain file may be in its way.]])

# The platform's words in the read-mes and the examples in the texts above; docs/reference.md and
# the manual page show the POSIX ones.
if(WIN32)
    set(TAVRELIN_DESTINATION_REASONS [[
the disk may be full, a file in MISSIONS may have its read-only box
ticked or be in use by another program, or the game may be in a
protected folder (see below). Free some space, clear the box or close
the program that holds the file, and run Tavrelin again.]])
    set(TAVRELIN_FILE_EXAMPLE "MISSIONS\\almap03.alm")
    set(TAVRELIN_REASON_WHERE "These lines show in the window above \"Press any key\".")
    set(TAVRELIN_DIRECTORY_EXAMPLE "C:\\Users\\you\\Downloads")
    set(TAVRELIN_ZIP_EXAMPLE "C:\\Users\\you\\AppData\\Local\\Temp\\Temp1_tavrelin-1.1-windows-x86.zip")
    set(TAVRELIN_FOLDER_EXAMPLE "C:\\Games\\Turvin\\MISSIONS")
    set(TAVRELIN_DENIED_EXAMPLE "Access is denied")
    set(TAVRELIN_READ_ONLY_EXAMPLE "The media is write protected")
    set(TAVRELIN_MISSION_EXAMPLE "MISSIONS\\almap02.alm")
    set(TAVRELIN_FIRST_MISSION_EXAMPLE "MISSIONS\\almap01.alm")
    set(TAVRELIN_LOCK_EXAMPLE "MISSIONS\\.tavrelin.lock")
    set(TAVRELIN_READ_ONLY_FIX "clear the Read-only box in its Properties")
    set(TAVRELIN_FOLDER "folder")
    set(TAVRELIN_ON_SCREEN "In its window")
    set(TAVRELIN_COPY_TO "to one of your own, such as C:\\Games")
    set(TAVRELIN_NOT_A_FILE_EXAMPLE "a folder, not a file")
else()
    set(TAVRELIN_DESTINATION_REASONS [[
the disk may be full, MISSIONS or a mission file in it may be
read-only, or a directory may stand at a mission's name. Free some
space or make the file writable, and run Tavrelin again.]])
    set(TAVRELIN_FILE_EXAMPLE "MISSIONS/almap03.alm")
    set(TAVRELIN_REASON_WHERE "These lines show in the terminal, below the message they go with.")
    set(TAVRELIN_DIRECTORY_EXAMPLE "/home/you/Downloads")
    set(TAVRELIN_ZIP_EXAMPLE "/home/you/Downloads/tavrelin-1.1-linux-x86_64.zip")
    set(TAVRELIN_FOLDER_EXAMPLE "/home/you/turvin/MISSIONS")
    set(TAVRELIN_DENIED_EXAMPLE "Permission denied")
    set(TAVRELIN_READ_ONLY_EXAMPLE "Read-only file system")
    set(TAVRELIN_MISSION_EXAMPLE "MISSIONS/almap02.alm")
    set(TAVRELIN_FIRST_MISSION_EXAMPLE "MISSIONS/almap01.alm")
    set(TAVRELIN_LOCK_EXAMPLE "MISSIONS/.tavrelin.lock")
    set(TAVRELIN_READ_ONLY_FIX "make it writable (chmod u+w MISSIONS/almap02.alm)")
    set(TAVRELIN_FOLDER "directory")
    set(TAVRELIN_ON_SCREEN "On a terminal")
    set(TAVRELIN_COPY_TO "into your home directory")
    set(TAVRELIN_NOT_A_FILE_EXAMPLE "a FIFO (a named pipe), not a file")
endif()

# The patterns of the varying parts (PARTS), which the tool's words there must match whole:
# the names it gives files and folders, its counts and lists, and the system's reasons,
# which begin with a capital letter where the tool's own words never do.
set(TAVRELIN_PART_count "[1-9][0-9]* missions?")
set(TAVRELIN_PART_input "[sS][cC][eE][nN][aA][rR][iI][oO]\\.[rR][eE][sS]")
set(TAVRELIN_PART_file ".+")
set(TAVRELIN_PART_reason "[A-Z][^:]*")
set(TAVRELIN_PART_missions_list
    "almap[0-9]+\\.alm( to almap[0-9]+\\.alm)?((, | and )almap[0-9]+\\.alm( to almap[0-9]+\\.alm)?)*( with gaps)?")
set(TAVRELIN_PART_not_a_file
    "a (@TAVRELIN_FOLDER@|FIFO \\(a named pipe\\)|socket|device), not a file|not a file|a link to (a (@TAVRELIN_FOLDER@|FIFO \\(a named pipe\\)|socket|device), not to a file|something that is not a file|something that does not exist)")
string(CONFIGURE "${TAVRELIN_PART_not_a_file}" TAVRELIN_PART_not_a_file @ONLY)
if(WIN32)
    set(TAVRELIN_PART_path "[A-Za-z]:\\\\.*")
    set(TAVRELIN_PART_missions "MISSIONS|[A-Za-z]:\\\\.*")
    set(TAVRELIN_PART_mission "(.+\\\\)?almap[0-9]+\\.alm")
    set(TAVRELIN_PART_lock "(.+\\\\)?\\.tavrelin\\.lock")
    set(TAVRELIN_PART_read_only_fix "clear the Read-only box in its Properties")
else()
    set(TAVRELIN_PART_path "/.*")
    set(TAVRELIN_PART_missions "MISSIONS|/.*")
    set(TAVRELIN_PART_mission "(.+/)?almap[0-9]+\\.alm")
    set(TAVRELIN_PART_lock "(.+/)?\\.tavrelin\\.lock")
    set(TAVRELIN_PART_read_only_fix "make it writable \\(chmod u\\+w (.+/)?almap[0-9]+\\.alm\\)")
endif()

# The tool's messages, written once in packaging/messages.cmake, in docs/reference.md and tavrelin.1.
#
#   cmake -P tools/messages.cmake                       fails if either differs from the source
#   cmake -D MODE=write -P tools/messages.cmake         writes them again from the source
#   cmake -D MODE=run -D TOOL=build/tavrelin -D FAULTS=build/tests/libfaults.so [-D WORK=DIR]
#         -P tools/messages.cmake                       runs the tool and holds it to the source,
#                                                       in English and in every other language
#
# docs/reference.md and packaging/tavrelin.1.in hold the generated text between two marker
# lines; the read-mes get theirs at configure time (CMakeLists.txt).
cmake_minimum_required(VERSION 3.25)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT DEFINED MODE)
    set(MODE check)
endif()
# docs/reference.md and the manual page list every platform's messages; a run of the tool, its own.
if(NOT MODE STREQUAL "run")
    set(TAVRELIN_MESSAGES_ALL TRUE)
endif()
include(${root}/cmake/TavrelinMessages.cmake)
include(${TAVRELIN_MESSAGES_SOURCE})

set(how "cmake -D MODE=write -P tools/messages.cmake")
set(table_begin "<!-- Made from packaging/messages.cmake by `${how}`: edit that, not this table. -->\n")
set(table_end "<!-- End of the table made from packaging/messages.cmake. -->\n")
set(man_begin ".\\\" Made from packaging/messages.cmake by ${how}: edit that, not these sections.\n")
set(man_end ".\\\" End of the sections made from packaging/messages.cmake.\n")

# Puts `made` between the markers of `file`, or with `check`, fails where it differs.
function(between file begin end made)
    file(READ ${root}/${file} text)
    string(FIND "${text}" "${begin}" first)
    string(FIND "${text}" "${end}" last)
    if(first EQUAL -1 OR last EQUAL -1 OR last LESS first)
        message(FATAL_ERROR "${file}: the marker lines around the generated text are missing:\n${begin}${end}")
    endif()
    string(LENGTH "${begin}" length)
    math(EXPR start "${first} + ${length}")
    math(EXPR size "${last} - ${start}")
    string(SUBSTRING "${text}" ${start} ${size} now)
    if(now STREQUAL made)
        return()
    endif()
    if(MODE STREQUAL "write")
        string(SUBSTRING "${text}" 0 ${start} head)
        string(SUBSTRING "${text}" ${last} -1 tail)
        file(WRITE ${root}/${file} "${head}${made}${tail}")
        message(STATUS "wrote ${file}")
        return()
    endif()
    # The first line that differs, to show what a hand edit changed.
    set(line 0)
    while(TRUE)
        math(EXPR line "${line} + 1")
        string(FIND "${now}" "\n" now_end)
        string(FIND "${made}" "\n" made_end)
        string(SUBSTRING "${now}" 0 ${now_end} now_line)
        string(SUBSTRING "${made}" 0 ${made_end} made_line)
        if(NOT now_line STREQUAL made_line OR now_end EQUAL -1 OR made_end EQUAL -1)
            break()
        endif()
        math(EXPR now_end "${now_end} + 1")
        math(EXPR made_end "${made_end} + 1")
        string(SUBSTRING "${now}" ${now_end} -1 now)
        string(SUBSTRING "${made}" ${made_end} -1 made)
    endwhile()
    message(SEND_ERROR "${file} differs from packaging/messages.cmake at line ${line} of its generated text:\n"
        "  it says:     ${now_line}\n  the source:  ${made_line}\n"
        "Edit packaging/messages.cmake and run ${how}.")
endfunction()

get_property(ids GLOBAL PROPERTY TAVRELIN_MESSAGE_IDS)
if(MODE STREQUAL "check" OR MODE STREQUAL "write")
    # Every platform's messages are here, so an entry of packaging/words.cmake that none names
    # is found too.
    tavrelin_words_require(TRUE)
    # Every message's patterns can be made: each {...} has its part.
    foreach(id IN LISTS ids)
        tavrelin_message_patterns(patterns ${id})
    endforeach()
    tavrelin_messages_markdown(table)
    between(docs/reference.md "${table_begin}" "${table_end}" "${table}")
    tavrelin_messages_roff(sections)
    between(packaging/tavrelin.1.in "${man_begin}" "${man_end}" "${sections}")
    return()
endif()

if(NOT MODE STREQUAL "run" OR NOT TOOL OR NOT FAULTS)
    message(FATAL_ERROR "MODE is check, write or run; run needs TOOL and FAULTS")
endif()

# Which message a line of standard error is, of those in `allowed`: the first whose line
# pattern matches it whole, else empty.
function(message_of out line allowed)
    foreach(id IN LISTS allowed)
        _tavrelin_field(stream ${id} STREAM)
        if(NOT stream STREQUAL "error")
            continue()
        endif()
        tavrelin_message_patterns(patterns ${id})
        foreach(pattern IN LISTS patterns)
            if(line MATCHES "${pattern}")
                set(${out} ${id} PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

set(failed FALSE)
# The matcher first: each message's example is that message, and lines that are in no
# message (the tool's own words where a reason goes, a name where a list goes) are none.
foreach(id IN LISTS ids)
    _tavrelin_field(stream ${id} STREAM)
    _tavrelin_field(lines ${id} TEXT)
    if(NOT stream STREQUAL "error")
        continue()
    endif()
    foreach(line IN LISTS lines)
        tavrelin_message_example(example "${line}")
        message_of(found "${example}" ${id})
        if(NOT found STREQUAL id)
            message(SEND_ERROR "the example of ${id}, \"${example}\", does not match its own pattern")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()
foreach(line
        "tavrelin: scenario.res: this line is in no message"
        "tavrelin: almap01.alm: the tool's own words"
        "tavrelin: MISSIONS: "
        "tavrelin: this line is in no message"
        "tavrelin: scenario.res is a teapot, not a file"
        "tavrelin: almap01.alm and some more"
        "tavrelin: MISSIONS keeps many missions not from this scenario.res:"
        "tavrelin: 24 missions written to MISSIONS"
        "tavrelin: almap01.alm is read-only, so it was kept: to have it replaced, ask someone and run this tool again"
        "no tavrelin: prefix: Permission denied")
    message_of(found "${line}" "${ids}")
    if(found)
        message(SEND_ERROR "\"${line}\", in no message, passes for ${found}")
        set(failed TRUE)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "the patterns made from packaging/messages.cmake do not tell its messages from other lines")
endif()

# Each case is a directory the tool runs in; a message's CASE names those that must write it.
# Every line on standard error must be one of the messages that name its case. Under a short
# path of its own: a longer one would break the case `written`'s line in two, and the cases
# run as nobody when root must reach it.
if(NOT WORK)
    string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 suffix)
    set(WORK /tmp/tavrelin-${suffix})
endif()
set(cases mission empty nothing unreadable directory others zip fifo refused gone written read_only
    read_only_mission waiting lock_refused lock_slipping swapped)
foreach(id IN LISTS ids)
    _tavrelin_field(wanted ${id} CASE)
    if(NOT wanted)
        message(SEND_ERROR "${id} names no CASE of tools/messages.cmake that makes the tool write it")
        set(failed TRUE)
    endif()
    foreach(case IN LISTS wanted)
        if(NOT case IN_LIST cases)
            message(SEND_ERROR "${id} names ${case}, which tools/messages.cmake does not stage")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()

# Root may write anything, so the cases of permissions run as nobody, from a copy of the tool
# that nobody may run.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(CHMOD ${WORK} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(COPY_FILE ${TOOL} ${WORK}/tavrelin)
file(CHMOD ${WORK}/tavrelin PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(tool ${WORK}/tavrelin)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(unprivileged "")
if(uid STREQUAL "0")
    set(unprivileged setpriv --reuid=65534 --regid=65534 --clear-groups)
endif()
# Makes `paths` the unprivileged runner's, as a player owns their game directory.
function(owned_by_runner)
    if(unprivileged)
        execute_process(COMMAND chown 65534:65534 ${ARGN})
    endif()
endfunction()

# Each language's lines of packaging/words.cmake as patterns of whole lines, by entry:
# patterns_<id>_<language>, with, for a line that names a {folder}, its part before the folder,
# which stands on a line of its own where the whole passes 80 columns; and all_<language>,
# every line the language has, the folder's own line too. A ";" is a "," in the patterns and
# in the lines the tool writes, which go through lists here.
get_property(word_ids GLOBAL PROPERTY TAVRELIN_WORD_IDS)
foreach(language IN LISTS TAVRELIN_LANGUAGES)
    set(all_${language} "")
    foreach(word IN LISTS word_ids)
        set(patterns_${word}_${language} "")
        foreach(form IN LISTS TAVRELIN_PLURAL_FORMS)
            tavrelin_words_text(text ${word} ${language} ${form})
            if(text STREQUAL "")
                continue()
            endif()
            string(REPLACE ";" "," text "${text}")
            set(texts "${text}")
            string(FIND "${text}" "{folder}" at)
            if(NOT at EQUAL -1)
                string(SUBSTRING "${text}" 0 ${at} head)
                string(STRIP "${head}" head)
                string(SUBSTRING "${text}" ${at} -1 tail)
                list(APPEND texts "${head}")
                tavrelin_template_regex(pattern "tavrelin: ${tail}")
                list(APPEND all_${language} "${pattern}")
            endif()
            foreach(one IN LISTS texts)
                tavrelin_template_regex(pattern "tavrelin: ${one}")
                list(APPEND patterns_${word}_${language} "${pattern}")
                list(APPEND all_${language} "${pattern}")
            endforeach()
        endforeach()
    endforeach()
    # Where "MISSIONS keeps ..." passes 80 columns, "... stay in" and the folder say it.
    list(APPEND patterns_others_kept_${language} ${patterns_others_stay_${language}})
endforeach()
# The entry an English line is made of, "" for none (a line of mission names alone).
function(entry_of out line)
    set(best "")
    set(most -1)
    foreach(word IN LISTS word_ids)
        foreach(form IN LISTS TAVRELIN_PLURAL_FORMS)
            tavrelin_words_text(text ${word} EN ${form})
            if(text STREQUAL "")
                continue()
            endif()
            tavrelin_template_regex(pattern "tavrelin: ${text}")
            string(REGEX REPLACE "{[^}]*}" "" fixed "${text}")
            string(LENGTH "${fixed}" length)
            if(line MATCHES "${pattern}" AND length GREATER most)
                set(best ${word})
                set(most ${length})
            endif()
        endforeach()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()
# A case's `command` again in `dir` under the locale `locale` alone, as a player's system sets
# it; `terminal` as for the case. Standard error as a list of lines.
function(run_in out err status dir locale terminal)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LC_ALL --unset=LC_MESSAGES --unset=LC_CTYPE
            --unset=LANGUAGE LANG=${locale} ${command}
        WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE run_out ERROR_VARIABLE run_err RESULT_VARIABLE run_status)
    if(terminal)
        string(REPLACE "\r\n" "\n" run_err "${run_out}")
        file(READ ${dir}/output.txt run_out)
    endif()
    string(REGEX REPLACE "\n$" "" run_err "${run_err}")
    string(REPLACE ";" "," run_err "${run_err}")
    string(REPLACE "\n" ";" run_err "${run_err}")
    set(${out} "${run_out}" PARENT_SCOPE)
    set(${err} "${run_err}" PARENT_SCOPE)
    set(${status} "${run_status}" PARENT_SCOPE)
endfunction()
set(locale_DE de_DE.UTF-8)
set(locale_FR fr_FR.UTF-8)
set(locale_ES es_ES.UTF-8)
set(locale_PL pl_PL.UTF-8)
set(locale_RU ru_RU.UTF-8)
foreach(language IN LISTS TAVRELIN_LANGUAGES)
    set(translated_${language} FALSE)
endforeach()

foreach(case IN LISTS cases)
    set(dir ${WORK}/${case})
    if(case STREQUAL "zip")
        # A folder as Explorer unpacks a ZIP's program into for a moment.
        set(dir ${WORK}/zip/Temp1_tavrelin.zip)
    endif()
    file(MAKE_DIRECTORY ${dir})
    set(command ${tool})
    set(terminal FALSE)
    if(case MATCHES "^(mission|directory|others|written|read_only|read_only_mission|waiting|lock_refused|lock_slipping|swapped)$")
        file(WRITE ${dir}/scenario.res "header M7R one mission")
    endif()
    if(case STREQUAL "empty")
        file(WRITE ${dir}/scenario.res "no mark in here")
    elseif(case STREQUAL "unreadable")
        # Opens as a regular file, and its first read fails.
        file(CREATE_LINK /proc/self/mem ${dir}/scenario.res SYMBOLIC)
    elseif(case STREQUAL "fifo")
        execute_process(COMMAND mkfifo ${dir}/scenario.res)
    elseif(case STREQUAL "refused")
        # A link to itself, which no open follows to the end.
        file(CREATE_LINK scenario.res ${dir}/scenario.res SYMBOLIC)
    elseif(case STREQUAL "gone")
        # Started in a directory that is gone by the time it looks.
        set(command sh -c "mkdir here && cd here && rmdir ../here && exec \"$0\"" ${tool})
    elseif(case STREQUAL "directory")
        # A directory at the first mission's name refuses the rename, root's too.
        file(MAKE_DIRECTORY ${dir}/MISSIONS/almap01.alm)
    elseif(case STREQUAL "others")
        # A mission left from an earlier, longer file.
        file(WRITE ${dir}/MISSIONS/almap05.alm "an earlier run's")
    elseif(case STREQUAL "written")
        # Standard error on a terminal, standard output into a file.
        set(command script -q -e -c "exec '${tool}' >output.txt" /dev/null)
        set(terminal TRUE)
    elseif(case STREQUAL "read_only")
        # A read-only game directory: neither MISSIONS nor a mission can be made.
        file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
            WORLD_EXECUTE)
        set(command ${unprivileged} ${tool})
    elseif(case STREQUAL "read_only_mission")
        file(WRITE ${dir}/MISSIONS/almap01.alm "made read-only by its owner")
        file(CHMOD ${dir}/MISSIONS/almap01.alm PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
        owned_by_runner(-R ${dir})
        set(command ${unprivileged} ${tool})
    elseif(case STREQUAL "waiting")
        # A first run, stopped as soon as it has begun a mission and so holding the lock,
        # goes on after a second and a half; the second run waits for it. (No semicolon: CMake
        # would cut the script there.)
        set(command sh -c [[
LD_PRELOAD="$1" TAVRELIN_FAULT_SIGNAL_AFTER_CREATE=19 "$0" </dev/null >/dev/null 2>&1 &
first=$!
tries=0
until [ "$(cut -d ' ' -f 3 /proc/$first/stat 2>/dev/null)" = T ] || [ $tries -ge 500 ]
do
    sleep 0.01
    tries=$((tries + 1))
done
(sleep 1.5 && kill -CONT $first) </dev/null >/dev/null 2>&1 &
exec "$0"]] ${tool} ${FAULTS})
    elseif(case STREQUAL "lock_refused")
        # A lock file that this user may not open, in a MISSIONS they may write.
        file(WRITE ${dir}/MISSIONS/.tavrelin.lock "")
        owned_by_runner(${dir} ${dir}/MISSIONS)
        execute_process(COMMAND chmod 000 ${dir}/MISSIONS/.tavrelin.lock)
        set(command ${unprivileged} ${tool})
    elseif(case STREQUAL "lock_slipping")
        set(command ${CMAKE_COMMAND} -E env LD_PRELOAD=${FAULTS}
            TAVRELIN_FAULT_LOCK_NEVER_MATCHES=${WORK}/lock_slipping.log ${tool})
    elseif(case STREQUAL "swapped")
        # Another user of a MISSIONS that all may write puts a link at the first temporary's
        # name just before it is renamed.
        file(MAKE_DIRECTORY ${dir}/MISSIONS)
        execute_process(COMMAND chmod 1777 ${dir}/MISSIONS)
        file(WRITE ${WORK}/swapped.outside "not the run's")
        set(command ${CMAKE_COMMAND} -E env LD_PRELOAD=${FAULTS} TAVRELIN_FAULT_SWAP_AT=renameat
            TAVRELIN_FAULT_SWAP_TO=${WORK}/swapped.outside ${tool})
    endif()
    execute_process(COMMAND ${command} WORKING_DIRECTORY ${dir}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(terminal)
        # What the terminal showed is standard error, in its line ends.
        string(REPLACE "\r\n" "\n" err "${out}")
        file(READ ${dir}/output.txt out)
    endif()
    # In each other language, under its UTF-8 locale: standard output byte for byte as in
    # English's under a UTF-8 locale, the same exit status, and each line on standard error
    # one of that language's, with each entry that English said. A run in the same directory
    # again finds what the first left, as the English run did; a read-only one is still so.
    run_in(english_out english_err english_status ${dir} en_US.UTF-8 ${terminal})
    foreach(language IN LISTS TAVRELIN_LANGUAGES)
        if(language STREQUAL "EN")
            continue()
        endif()
        run_in(out said status ${dir} ${locale_${language}} ${terminal})
        if(NOT out STREQUAL english_out)
            message(SEND_ERROR "${case}, ${language}: standard output differs from English's:\n${out}")
        endif()
        if(NOT status STREQUAL english_status)
            message(SEND_ERROR "${case}, ${language}: the tool ends with ${status}, in English with ${english_status}")
        endif()
        if(NOT said STREQUAL english_err)
            set(translated_${language} TRUE)
        endif()
        # Each line is one of the language's, or one that names missions alone as English's
        # does ("tavrelin: almap05.alm").
        foreach(line IN LISTS said)
            set(found FALSE)
            foreach(pattern IN LISTS all_${language})
                if(line MATCHES "${pattern}")
                    set(found TRUE)
                endif()
            endforeach()
            if(NOT found AND NOT line IN_LIST english_err)
                message(SEND_ERROR "${case}, ${language}: \"${line}\" is none of its lines in packaging/words.cmake")
            endif()
        endforeach()
        # And each entry that English said is said in the language.
        foreach(english_line IN LISTS english_err)
            entry_of(word "${english_line}")
            if(word STREQUAL "")
                continue()
            endif()
            set(found FALSE)
            foreach(line IN LISTS said)
                foreach(pattern IN LISTS patterns_${word}_${language})
                    if(line MATCHES "${pattern}")
                        set(found TRUE)
                    endif()
                endforeach()
            endforeach()
            if(NOT found)
                message(SEND_ERROR "${case}, ${language}: no line says its ${word} of packaging/words.cmake, as English does: \"${english_line}\"")
            endif()
        endforeach()
    endforeach()
    file(CHMOD ${dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    string(REGEX REPLACE "\n$" "" err "${err}")
    string(REPLACE "\n" ";" said "${err}")
    set(named "")
    foreach(id IN LISTS ids)
        _tavrelin_field(wanted ${id} CASE)
        if(case IN_LIST wanted)
            list(APPEND named ${id})
        endif()
    endforeach()
    # Every line on standard error is one of the messages this case names.
    foreach(line IN LISTS said)
        message_of(known "${line}" "${named}")
        if(NOT known)
            message_of(other "${line}" "${ids}")
            if(other)
                message(SEND_ERROR "${case}: the tool says \"${line}\" (${other}), which names no case ${case}")
            else()
                message(SEND_ERROR "${case}: the tool says \"${line}\", which packaging/messages.cmake does not have")
            endif()
            set(failed TRUE)
        endif()
    endforeach()
    foreach(id IN LISTS named)
        _tavrelin_field(stream ${id} STREAM)
        _tavrelin_field(lines ${id} TEXT)
        _tavrelin_field(code ${id} STATUS)
        if(stream STREQUAL "output")
            foreach(line IN LISTS lines)
                string(FIND "${out}" "${line}\n" at)
                if(at EQUAL -1)
                    message(SEND_ERROR "${case}: the tool does not say \"${line}\" (${id}) on standard output")
                    set(failed TRUE)
                endif()
            endforeach()
        else()
            tavrelin_message_patterns(patterns ${id})
            foreach(pattern line IN ZIP_LISTS patterns lines)
                set(found FALSE)
                foreach(said_line IN LISTS said)
                    if(said_line MATCHES "${pattern}")
                        set(found TRUE)
                    endif()
                endforeach()
                if(NOT found)
                    message(SEND_ERROR "${case}: the tool does not say \"${line}\" (${id}) on standard error")
                    set(failed TRUE)
                endif()
            endforeach()
        endif()
        if(NOT code STREQUAL "" AND NOT status STREQUAL code)
            message(SEND_ERROR "${case}: the tool ends with ${status}, not ${code} (${id})")
            set(failed TRUE)
        endif()
    endforeach()
    if(failed)
        message(STATUS "${case}: standard output:\n${out}\nstandard error:\n${err}")
        set(failed FALSE)
    endif()
endforeach()
foreach(language IN LISTS TAVRELIN_LANGUAGES)
    if(NOT language STREQUAL "EN" AND NOT translated_${language})
        message(SEND_ERROR "${language}: no case said anything in it")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

# Feeds packaging/words.cmake's check wrong entries and holds it to naming each fault found.
#   cmake -P tests/words_check.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/TavrelinMessages.cmake)

tavrelin_words(whole
    EN "{file} is gone" DE "{file} ist weg" FR "{file} a disparu" ES "{file}; ya no está"
    PL "{file} zniknął" RU "{file} пропал")
tavrelin_words(no_russian
    EN "{file} is gone" DE "{file} ist weg" FR "{file} a disparu" ES "{file} ya no está"
    PL "{file} zniknął")
tavrelin_words(no_polish_many COUNT
    EN ONE "{count} mission" OTHER "{count} missions"
    DE ONE "{count} Mission" OTHER "{count} Missionen"
    FR ONE "{count} mission" MANY "{count} de missions" OTHER "{count} missions"
    ES ONE "{count} misión" MANY "{count} de misiones" OTHER "{count} misiones"
    PL ONE "{count} misja" FEW "{count} misje"
    RU ONE "{count} миссия" FEW "{count} миссии" MANY "{count} миссий")
tavrelin_words(german_drops_a_part
    EN "{file}: {reason}" DE "{file}" FR "{file} : {reason}" ES "{file}: {reason}"
    PL "{file}: {reason}" RU "{file}: {reason}")
tavrelin_words(unused
    EN "a" DE "a" FR "a" ES "a" PL "a" RU "")
tavrelin_message(named STREAM error TEXT "tavrelin: x" MEANING "m"
    WORDS whole no_russian no_polish_many german_drops_a_part nowhere)
tavrelin_message(bare STREAM error TEXT "tavrelin: y" MEANING "m")
tavrelin_message(fixed STREAM output TEXT "Done!" MEANING "m")

tavrelin_words_check(problems TRUE)
set(expected
    "no_russian: no RU"
    "no_polish_many: PL lacks its MANY form"
    "german_drops_a_part: DE OTHER has the parts \"{file}\", English \"{file} {reason}\""
    "unused: RU is empty"
    "named: its WORDS nowhere is not in packaging/words.cmake"
    "bare: a line on standard error needs its WORDS in packaging/words.cmake"
    "unused: no message of packaging/messages.cmake names it in its WORDS")
# A ";" in a text is no list's separator.
tavrelin_words_text(spanish whole ES OTHER)
if(NOT spanish STREQUAL "{file}; ya no está")
    message(FATAL_ERROR "whole's ES text came back as \"${spanish}\"")
endif()
if(NOT problems STREQUAL expected)
    list(JOIN problems "\n  " shown)
    list(JOIN expected "\n  " wanted)
    message(FATAL_ERROR "the check says:\n  ${shown}\nnot:\n  ${wanted}")
endif()

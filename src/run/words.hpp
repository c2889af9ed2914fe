// The languages of the lines on standard error: which one the system asks for, and its lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// Word, the entries of packaging/words.cmake, made by the build.
#include "word_table.hpp"

namespace tavrelin {

// In packaging/words.cmake's order. Standard output stays English in every one of them.
enum class Language { English, German, French, Spanish, Polish, Russian };

// The plural forms of CLDR, of which each language's whole numbers take some.
enum class Plural { One, Few, Many, Other };

Plural pluralOf(Language language, std::uint64_t count);

// The language the POSIX variables ask for, as gettext reads them: the locale is the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty; in a locale other than C and POSIX,
// the first entry of LANGUAGE ("fr:de") that the tool speaks goes before the locale's own
// language. English for a locale whose character set is not UTF-8 ("de_DE.ISO-8859-1",
// "de_DE"), since only UTF-8 holds every language's letters, and where nothing matches.
Language languageOfLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                          std::string_view language);

// The language of a Windows language ID (GetUserDefaultUILanguage), by its primary language.
Language languageOfWindows(std::uint16_t languageId);

// Whether Windows code page `codePage` holds every letter of `language`'s lines: Russian's in
// 866 and 1251, Polish's in 852 and 1250, German's, French's and Spanish's in 437, 850 and
// 1252; every language's in UTF-8 (65001); English's in all.
bool codePageHolds(std::uint16_t codePage, Language language);

// A part of a line and what goes in its place: {"file", "MISSIONS/almap01.alm"}.
using Part = std::pair<std::string_view, std::string_view>;

// `word` in `language`, its {parts} filled in; a counted one in the form `count` takes, with
// {count} as its digits.
std::string words(Language language, Word word, std::initializer_list<Part> parts);
std::string words(Language language, Word word, std::uint64_t count, std::initializer_list<Part> parts);

// The columns `text`, UTF-8, takes: its characters, not its bytes.
std::size_t columnsOf(std::string_view text);

}  // namespace tavrelin

// The languages of the lines on standard error: plural forms, the choice of one, the table of lines.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "run/words.hpp"

using tavrelin::Language;
using tavrelin::Plural;
using tavrelin::Word;

namespace {

// Checks how a language is chosen for the program's lines, from locale variables or Windows
// settings, and how a line is then built and measured in it. Plural forms are tested on their own
// first, then through words(), which uses the count to select the form and fills in named parts.
// On Windows a last test converts the built lines to check what codePageHolds promises. The order
// of this array fixes the columns of the letter tables below, so a language added or moved here
// changes every string in them.
constexpr std::array kLanguages{Language::English, Language::German, Language::French,
                                Language::Spanish, Language::Polish, Language::Russian};

TEST(Words, PluralFormsFollowEachLanguagesRule) {
    // CLDR's rules for whole numbers. One, Few, Many, Other as O, F, M, T, in the order of
    // kLanguages: English, German, French, Spanish, Polish, Russian.
    struct Case {
        std::uint64_t count;
        std::string_view forms;
    };
    // Russian goes by the last digits: 21 is One and 22 Few, but 11, 12, 111 and 112 are Many.
    // Polish has One for 1 alone, so 21 and 101 are Many there. French counts 0 as One, and French
    // and Spanish use Many for whole millions: 1000000 is Many, 1000001 is Other again.
    const Case cases[] = {
        {0, "TTOTMM"},
        {1, "OOOOOO"},
        {2, "TTTTFF"},
        {4, "TTTTFF"},
        {5, "TTTTMM"},
        {11, "TTTTMM"},
        {12, "TTTTMM"},
        {14, "TTTTMM"},
        {21, "TTTTMO"},
        {22, "TTTTFF"},
        {25, "TTTTMM"},
        {101, "TTTTMO"},
        {111, "TTTTMM"},
        {112, "TTTTMM"},
        {1000000, "TTMMMM"},
        {2000000, "TTMMMM"},
        {1000001, "TTTTMO"},
        {1000002, "TTTTFF"},
        {UINT64_C(18446744073709551615), "TTTTMM"},
    };
    const auto letter = [](Plural form) {
        switch (form) {
        case Plural::One:
            return 'O';
        case Plural::Few:
            return 'F';
        case Plural::Many:
            return 'M';
        case Plural::Other:
            return 'T';
        }
        // Reached only by a value outside the four enumerators; no expected string holds a '?', so
        // the row then fails.
        return '?';
    };
    for (const Case& c : cases) {
        std::string forms;
        for (const Language language : kLanguages) {
            forms += letter(tavrelin::pluralOf(language, c.count));
        }
        EXPECT_EQ(forms, c.forms) << c.count;
    }
}

// The first non-empty one of LC_ALL, LC_MESSAGES and LANG is the locale. LANGUAGE, a list in order
// of preference, overrides its language, but not when the locale is C or POSIX.
TEST(Words, TheLocaleVariablesChooseTheLanguageAsGettextDoes) {
    struct Case {
        std::string_view lcAll, lcMessages, lang, language;
        Language chosen;
    };
    // A locale must name UTF-8 to get anything but English: "de_DE" and "de_DE.ISO-8859-1" do not,
    // "de_AT.utf8@euro" does. In LANGUAGE, empty and unsupported entries are passed over, so
    // "it:ru" gives Russian, and a list with nothing usable leaves the locale's German. English
    // counts as supported, so "en_GB:de" stops at its first entry.
    const Case cases[] = {
        {"", "", "", "", Language::English},
        {"", "", "C", "", Language::English},
        {"", "", "POSIX", "", Language::English},
        {"", "", "C.UTF-8", "de", Language::English},
        {"C", "", "de_DE.UTF-8", "", Language::English},
        {"", "", "de_DE.UTF-8", "", Language::German},
        {"", "", "de_AT.utf8@euro", "", Language::German},
        {"", "", "de_DE.ISO-8859-1", "", Language::English},
        {"", "", "de_DE", "", Language::English},
        {"", "", "pl_PL.utf8", "", Language::Polish},
        {"", "", "ru_RU.UTF-8", "", Language::Russian},
        {"", "", "es_MX.UTF-8", "", Language::Spanish},
        {"", "", "fr_CA.UTF-8", "", Language::French},
        {"", "", "it_IT.UTF-8", "", Language::English},
        {"", "", "de_DE.UTF-8", "fr:de", Language::French},
        {"", "", "de_DE.UTF-8", "it:ru", Language::Russian},
        {"", "", "de_DE.UTF-8", "en_GB:de", Language::English},
        {"", "", "de_DE.UTF-8", "it", Language::German},
        {"", "", "de_DE.UTF-8", ":pl", Language::Polish},
        {"", "", "C", "fr:de", Language::English},
        {"ru_RU.UTF-8", "pl_PL.UTF-8", "de_DE.UTF-8", "", Language::Russian},
        {"", "pl_PL.UTF-8", "de_DE.UTF-8", "", Language::Polish},
        {"", "", "en_US.UTF-8", "", Language::English},
        {"ES_es.UTF-8", "", "", "", Language::Spanish},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrelin::languageOfLocale(c.lcAll, c.lcMessages, c.lang, c.language), c.chosen)
            << "LC_ALL=" << c.lcAll << " LC_MESSAGES=" << c.lcMessages << " LANG=" << c.lang
            << " LANGUAGE=" << c.language;
    }
}

TEST(Words, WindowsLanguageAndCodePagesChooseTheLanguage) {
    // Language IDs of a country each, and of the language alone.
    EXPECT_EQ(tavrelin::languageOfWindows(0x0407), Language::German);
    // The low ten bits of a language ID are the language and the rest the country: 0x0407 and
    // 0x0C07 both end in 0x07, German.
    EXPECT_EQ(tavrelin::languageOfWindows(0x0C07), Language::German);
    EXPECT_EQ(tavrelin::languageOfWindows(0x040C), Language::French);
    EXPECT_EQ(tavrelin::languageOfWindows(0x0C0A), Language::Spanish);
    EXPECT_EQ(tavrelin::languageOfWindows(0x0415), Language::Polish);
    EXPECT_EQ(tavrelin::languageOfWindows(0x0419), Language::Russian);
    EXPECT_EQ(tavrelin::languageOfWindows(0x0409), Language::English);
    // Italian here and Ukrainian below have no lines of their own and get English; Ukrainian is
    // not taken for Russian.
    EXPECT_EQ(tavrelin::languageOfWindows(0x0410), Language::English);
    EXPECT_EQ(tavrelin::languageOfWindows(0x0422), Language::English);

    struct Case {
        std::uint16_t codePage;
        std::string_view holds;  // E D F S P R
    };
    // Every page listed holds English, and 65001, which is UTF-8, holds all six. A page can also
    // hold English alone, as 932 and 1253 do.
    const Case cases[] = {
        {437, "YYYYNN"}, {850, "YYYYNN"},  {1252, "YYYYNN"}, {852, "YNNNYN"},   {1250, "YNNNYN"},
        {866, "YNNNNY"}, {1251, "YNNNNY"}, {932, "YNNNNN"},  {65001, "YYYYYY"}, {1253, "YNNNNN"},
    };
    for (const Case& c : cases) {
        std::string holds;
        for (const Language language : kLanguages) {
            holds += tavrelin::codePageHolds(c.codePage, language) ? 'Y' : 'N';
        }
        EXPECT_EQ(holds, c.holds) << c.codePage;
    }
}

TEST(Words, LinesFillTheirPartsAndTakeTheCountsForm) {
    using tavrelin::words;
    EXPECT_EQ(words(Language::English, Word::Written, 1, {{"folder", "/g/MISSIONS"}}),
              "1 mission written to /g/MISSIONS");
    EXPECT_EQ(words(Language::German, Word::Written, 2, {{"folder", "/g/MISSIONS"}}),
              "2 Missionen gespeichert in /g/MISSIONS");
    // 22 takes Few, "misje", and 25 takes Many, "misji". In the Russian lines below, 21 takes One
    // but 111 takes Many, although both end in 1.
    EXPECT_EQ(words(Language::Polish, Word::Written, 22, {{"folder", "M"}}), "zapisano 22 misje w M");
    EXPECT_EQ(words(Language::Polish, Word::Written, 25, {{"folder", "M"}}), "zapisano 25 misji w M");
    EXPECT_EQ(words(Language::Russian, Word::Written, 21, {{"folder", "M"}}), "21 миссия сохранена в M");
    EXPECT_EQ(words(Language::Russian, Word::Written, 111, {{"folder", "M"}}), "111 миссий сохранено в M");
    // A part's value is put in as it is, even where it looks like a part.
    EXPECT_EQ(words(Language::English, Word::Reason, {{"file", "{reason}"}, {"reason", "Permission denied"}}),
              "{reason}: Permission denied");
    // The system's reason stays the system's; only the words around it change.
    EXPECT_EQ(words(Language::French, Word::Reason, {{"file", "a"}, {"reason", "b"}}), "a\u00a0: b");
}

TEST(Words, EveryLineHasEveryLanguagesForms) {
    // The configure step refuses a table without them; this holds the built one to it.
    for (std::size_t word = 0; word < tavrelin::kWordCount; ++word) {
        for (const Language language : kLanguages) {
            // Together these counts reach each form in the plural table: 1 gives One, 2 gives Few
            // or Other, 5 gives Many in Polish and Russian, and 1000000 gives Many in French and
            // Spanish.
            for (const std::uint64_t count : {1U, 2U, 5U, 1000000U}) {
                // The cast relies on the values of Word running from 0 to kWordCount - 1 without
                // gaps.
                const std::string line = tavrelin::words(language, static_cast<Word>(word), count, {});
                EXPECT_FALSE(line.empty()) << word << " " << static_cast<int>(language) << " " << count;
            }
        }
    }
}

TEST(Words, ColumnsCountCharactersNotBytes) {
    EXPECT_EQ(tavrelin::columnsOf("scenario.res"), 12u);
    // The ü takes two bytes, so this is 7 bytes but 6 columns; the Cyrillic word below is 10 bytes
    // and 5 columns.
    EXPECT_EQ(tavrelin::columnsOf("Lücken"), 6u);
    EXPECT_EQ(tavrelin::columnsOf("папка"), 5u);
    EXPECT_EQ(tavrelin::columnsOf(""), 0u);
}

#ifdef _WIN32
// Each language's lines go into a pipe only in code pages that hold them: every character of
// every form must be there, not a best fit or a question mark.
TEST(Words, EveryCodePageThatHoldsALanguageHoldsAllItsLines) {
    // UTF-8 is not in this list: for it, WideCharToMultiByte accepts neither the flag nor the
    // pointer to lost used below.
    for (const UINT codePage : {437U, 850U, 852U, 866U, 1250U, 1251U, 1252U}) {
        for (const Language language : kLanguages) {
            if (!tavrelin::codePageHolds(static_cast<std::uint16_t>(codePage), language)) {
                continue;
            }
            for (std::size_t word = 0; word < tavrelin::kWordCount; ++word) {
                for (const std::uint64_t count : {1U, 2U, 5U, 1000000U}) {
                    const std::string line = tavrelin::words(language, static_cast<Word>(word), count, {});
                    // UTF-16 never needs more units than UTF-8 has bytes, so the line's size is
                    // room enough, and the resize then cuts to the units written. A failed
                    // conversion returns 0 and leaves the string empty, which the check on bytes
                    // catches.
                    std::wstring wide(line.size(), L'\0');
                    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(),
                                                                             static_cast<int>(line.size()), wide.data(),
                                                                             static_cast<int>(wide.size()))));
                    BOOL lost = FALSE;
                    // With no output buffer the call only returns the size needed, but it still
                    // sets lost when a character would be replaced. The flag makes a mere
                    // lookalike count as lost too.
                    const int bytes = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                          static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
                    EXPECT_TRUE(bytes > 0 && lost == FALSE) << codePage << ": " << line;
                }
            }
        }
    }
}
#endif

}  // namespace

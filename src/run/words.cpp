// Plural rules, the choice of a language and the lines made of packaging/words.cmake.
#include "run/words.hpp"

#include <algorithm>
#include <array>

namespace tavrelin {
namespace {

// CLDR's rules, for whole numbers.
Plural slavic(Language language, std::uint64_t n) {
    // The last digit and the last two settle the form; the teens are the exception to what the
    // last digit alone would say.
    const std::uint64_t last = n % 10;
    const std::uint64_t lastTwo = n % 100;
    // Polish takes One for exactly 1, so 21 falls through to Many. Russian takes it for 1, 21 and
    // 101 but not for 11 or 111.
    if (language == Language::Polish ? n == 1 : last == 1 && lastTwo != 11) {
        return Plural::One;
    }
    // 22 gives Few, but 112 has last 2 and lastTwo 12, so it gives Many.
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return Plural::Few;
    }
    return Plural::Many;
}

// ASCII alone, whatever the C library's locale: the names are ASCII.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A locale name's language: "de" of "de_AT.UTF-8@euro".
std::string codeOf(std::string_view name) {
    return lower(name.substr(0, name.find_first_of("_.@")));
}

// The language of a locale name; English if the tool does not speak it.
Language languageNamed(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, Language>, 5> kSpoken{{
        {"de", Language::German},
        {"fr", Language::French},
        {"es", Language::Spanish},
        {"pl", Language::Polish},
        {"ru", Language::Russian},
    }};
    const std::string code = codeOf(name);
    for (const auto& [spoken, language] : kSpoken) {
        if (code == spoken) {
            return language;
        }
    }
    return Language::English;
}

// The text after the character set's dot, before any "@modifier".
bool isUtf8Locale(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    // With no "@" the find gives npos, and the length stays so large that substr stops at the end
    // of the name. In "de_DE.UTF-8@euro" the dot is at 5 and the "@" at 11, which leaves the 5
    // characters "UTF-8".
    const std::string charset = lower(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    return charset == "utf-8" || charset == "utf8";
}

// One pass from left to right: a value put in is never searched for braces itself, and a name that
// `parts` lacks stays as written, braces included. words() with a count needs the second, as its
// first pass knows only "count"; a value of "{folder}" comes through intact by the first.
std::string filled(std::string_view text, std::initializer_list<Part> parts) {
    std::string out;
    while (!text.empty()) {
        const std::size_t open = text.find('{');
        const std::size_t close = text.find('}', open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            out += text;
            break;
        }
        out += text.substr(0, open);
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const auto* const part =
            std::find_if(parts.begin(), parts.end(), [name](const Part& p) { return p.first == name; });
        out += part != parts.end() ? part->second : text.substr(open, close - open + 1);
        text.remove_prefix(close + 1);
    }
    return out;
}

// An entry without a count has its one text as Other, whatever the count.
std::string_view textOf(Language language, Word word, Plural form) {
    // The enumerators' values are the indices into kWords, so their order and the table's must
    // agree; at() throws on an index past the end.
    const auto& forms = kWords.at(static_cast<std::size_t>(word)).at(static_cast<std::size_t>(language));
    const std::string_view text = forms.at(static_cast<std::size_t>(form));
    return text.empty() ? forms.at(static_cast<std::size_t>(Plural::Other)) : text;
}

}  // namespace

Plural pluralOf(Language language, std::uint64_t count) {
    switch (language) {
    case Language::English:
    case Language::German:
        return count == 1 ? Plural::One : Plural::Other;
    case Language::French:
    case Language::Spanish:
        // Zero is One in French but Other in Spanish.
        if (count == 1 || (language == Language::French && count == 0)) {
            return Plural::One;
        }
        // "1000000 de missions": a round million takes a form of its own.
        return count != 0 && count % 1000000 == 0 ? Plural::Many : Plural::Other;
    case Language::Polish:
    case Language::Russian:
        return slavic(language, count);
    }
    return Plural::Other;
}

Language languageOfLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang,
                          std::string_view language) {
    std::string_view locale;
    // The first value that is not empty decides alone: a later one is not tried even if this one
    // turns out to name no UTF-8 locale.
    for (const std::string_view value : {lcAll, lcMessages, lang}) {
        if (!value.empty()) {
            locale = value;
            break;
        }
    }
    // This comes before the `language` list, so the list cannot choose a translation for a locale
    // without a UTF-8 charset, nor when all three values are empty.
    if (!isUtf8Locale(locale)) {
        return Language::English;
    }
    // "C.UTF-8" passes the charset test, yet means untranslated text, whatever the list asks for.
    const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    if (base == "C" || base == "POSIX") {
        return Language::English;
    }
    for (std::string_view rest = language; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        const Language wanted = languageNamed(entry);
        // languageNamed gives English both for "en" and for a language not spoken here, so the
        // code is compared as well: "it:fr" goes on to French, while "en:fr" stops at English.
        if (wanted != Language::English || codeOf(entry) == "en") {
            return wanted;
        }
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    return languageNamed(locale);
}

// The low ten bits hold the primary language, the upper six the regional variant: 0x0C07, Austrian
// German, is masked to 0x07.
Language languageOfWindows(std::uint16_t languageId) {
    // PRIMARYLANGID: LANG_GERMAN, LANG_FRENCH, LANG_SPANISH, LANG_POLISH, LANG_RUSSIAN.
    switch (languageId & 0x3FFU) {
    case 0x07:
        return Language::German;
    case 0x0C:
        return Language::French;
    case 0x0A:
        return Language::Spanish;
    case 0x15:
        return Language::Polish;
    case 0x19:
        return Language::Russian;
    default:
        return Language::English;
    }
}

bool codePageHolds(std::uint16_t codePage, Language language) {
    if (language == Language::English || codePage == 65001) {
        return true;
    }
    switch (language) {
    case Language::Russian:
        return codePage == 866 || codePage == 1251;
    case Language::Polish:
        return codePage == 852 || codePage == 1250;
    // German, French and Spanish arrive here; English has returned above.
    default:
        return codePage == 437 || codePage == 850 || codePage == 1252;
    }
}

std::string words(Language language, Word word, std::initializer_list<Part> parts) {
    return filled(textOf(language, word, Plural::Other), parts);
}

std::string words(Language language, Word word, std::uint64_t count, std::initializer_list<Part> parts) {
    const std::string digits = std::to_string(count);
    // The count goes in first, so a "{count}" inside a caller's value, such as a folder's name, is
    // left alone.
    std::string text = filled(textOf(language, word, pluralOf(language, count)), {{"count", digits}});
    return filled(text, parts);
}

// Counts code points, so a two-byte letter is one column; a wide character or a combining mark
// also counts as one.
std::size_t columnsOf(std::string_view text) {
    // UTF-8 continuation bytes take no column.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace tavrelin

#pragma once

// A method's keywords as one table of keyword and handler (SetEnhance's,
// GetInfo's): a new keyword is a row. A row is checked where it is written,
// so one the method could never reach stops the build at that row, the
// error naming what is missing: an empty keyword (KeywordIsEmpty), a
// character outside A-Z and 0-9 (the methods compare the caller's
// upper-cased; the error names KeywordHasTheCharacter<'c'> with the
// character), or no handler (KeywordRowHasNoHandler). KeywordsDistinct
// refuses a keyword written twice, which would hide the later row.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vesk::ops {

// Declared and never defined: a row's constructor calls one only for a row
// it refuses, which no constant evaluation can do.
void KeywordIsEmpty();
void KeywordRowHasNoHandler();
template <char Character> void KeywordHasTheCharacter();

// Calls KeywordHasTheCharacter<c>, so that the compiler's error shows the
// character itself: a constant evaluation can pass a byte on only as a value,
// which the message would show as the expression it came from.
template <std::size_t... Byte>
consteval void RefuseKeywordCharacter(char c, std::index_sequence<Byte...>) {
    ((std::size_t{static_cast<unsigned char>(c)} == Byte
          ? KeywordHasTheCharacter<static_cast<char>(Byte)>()
          : void()),
     ...);
}

template <class Handler> struct KeywordRow {
    const char* keyword;
    Handler handler;

    consteval KeywordRow(const char* word, Handler h) : keyword(word), handler(h) {
        if (word == nullptr || *word == '\0') KeywordIsEmpty();
        for (const char* c = word; *c != '\0'; ++c)
            if (!((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
                RefuseKeywordCharacter(*c, std::make_index_sequence<256>());
        if (h == nullptr) KeywordRowHasNoHandler();
    }
};

constexpr bool SameKeyword(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

template <class Row, std::size_t N> constexpr bool KeywordsDistinct(const std::array<Row, N>& t) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t k = i + 1; k < N; ++k)
            if (SameKeyword(t[i].keyword, t[k].keyword)) return false;
    return true;
}

// The row of an upper-cased keyword; null for none.
template <class Row, std::size_t N>
const Row* FindKeyword(const std::array<Row, N>& t, const std::string& key) {
    for (const Row& row : t)
        if (key == row.keyword) return &row;
    return nullptr;
}

// The keywords in the table's order.
template <class Row, std::size_t N>
std::vector<std::string> KeywordList(const std::array<Row, N>& t) {
    std::vector<std::string> words;
    for (const Row& row : t)
        words.emplace_back(row.keyword);
    return words;
}

// "A, B or C": the keywords in the table's order.
template <class Row, std::size_t N> std::string KeywordAlternatives(const std::array<Row, N>& t) {
    std::string text;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) text += i + 1 == N ? " or " : ", ";
        text += t[i].keyword;
    }
    return text;
}

} // namespace vesk::ops

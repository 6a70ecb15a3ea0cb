// RegexObject: one pattern run over one subject, its matches kept for reading.
// ECMAScript-style patterns over PCRE2 (JIT where available). The subject is a
// code-page-936 text; matching runs on its characters (never on raw GBK bytes, so
// a trail byte cannot start a match) and texts come back in code page 936.
// Every engine run is bounded: a search that hits the bound keeps the matches
// found before it. Nothing reports an error; out-of-range reads give empty values.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

#include "text/text.h"

namespace qinghe {

struct Utf8Origin;  // text/utf8_origin.h

// A subject that searches share: a text that must not change while it is
// shared, with the UTF-8 form the engine matches. That form is the UTF-8 the
// text was made from when it came with the text (SharePage), or else made at
// the first search and kept for the next ones. Copies share both. Behaves as a
// pointer to the text.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::nullptr_t) {}
    template <typename T>
    requires std::is_convertible_v<T*, const Text*> SharedText(std::shared_ptr<T> text)
        : SharedText(std::shared_ptr<const Text>(std::move(text)), nullptr) {}
    // A text and the UTF-8 it was made from (see Utf8ToAnsi); null: none.
    SharedText(std::shared_ptr<const Text> text, std::shared_ptr<const Utf8Origin> origin);

    const Text* get() const { return m_text.get(); }
    const Text& operator*() const { return *m_text; }
    const Text* operator->() const { return m_text.get(); }
    explicit operator bool() const { return m_text != nullptr; }
    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.m_text == b.m_text;
    }

    // The UTF-8 form of the text (not null), for the engine.
    const Utf8Origin& Utf8() const;

private:
    struct Utf8Form;
    std::shared_ptr<const Text> m_text;
    std::shared_ptr<Utf8Form> m_utf8;
};

// The code-page-936 text of a fetched UTF-8 page (Utf8ToAnsi), shared with the
// UTF-8 it was made from where that reads as the text does, so that the
// engine's searches of the page never convert it back. Move the page in to
// spare a copy of it.
SharedText SharePage(Bytes utf8);

struct SearchOptions {
    bool caseSensitive = false;  // off: IgnoreCase
    bool singleLine = false;     // off: Multiline
    // The engine steps through the bytes of the subject's UTF-8 form instead of
    // its characters, which is faster over Chinese text. This finds the same
    // matches only where a step can never stop inside a character: the pattern
    // is ASCII, and every part that can match a non-ASCII character (".", [^...],
    // [\s\S], \S) is repeated with * or + and followed by a part that matches
    // only ASCII, so every match and group begins and ends between characters.
    // (IgnoreCase is no obstacle: no character of code page 936 folds to an ASCII
    // letter.) A position that would fall inside a character is moved on to the
    // next character.
    bool byteSteps = false;
};

class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject&);
    RegexObject& operator=(const RegexObject&);
    RegexObject(RegexObject&&) noexcept;
    RegexObject& operator=(RegexObject&&) noexcept;

    // Runs pattern over subject with Global on; caseSensitive and singleLine left
    // out give IgnoreCase on and Multiline on. Always true.
    bool Search(const Text& pattern, const Text& subject, bool caseSensitive = false,
                bool singleLine = false);
    // The same over the bytes [from, to) of subject, as over a text of their own
    // (from and to are cut back to the subject's size), but every position is a
    // byte offset in the whole subject. A null subject is an empty text.
    bool SearchPart(const Text& pattern, SharedText subject, std::size_t from, std::size_t to,
                    const SearchOptions& options = {});
    Text GetPattern() const;
    // The searched text (or part) with every match replaced ($1..$9 and $& refer
    // to groups).
    Text ReplaceMatches(const Text& replacement) const;
    int MatchCount() const;
    // Text of match n (from 1); position, when given, receives its 0-based byte offset
    // in the subject (-1 when there is no such match or group).
    Text MatchText(int n, int* position = nullptr) const;
    // Byte length of match n (from 1), without copying its text; position as for
    // MatchText.
    int MatchLength(int n, int* position = nullptr) const;
    // Text of capture group k of match n (both from 1); empty for a group that
    // took no part.
    Text SubMatchText(int n, int k, int* position = nullptr) const;
    // Number of capture groups of the first match; 0 without matches.
    int SubMatchCount() const;

    // True when the last search stopped at the engine's bound.
    bool HitLimit() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;  // shared by copies, as the matches are
    SharedText m_subject;
};

}  // namespace qinghe

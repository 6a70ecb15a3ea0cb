// RegexObject: one pattern run over one subject, its matches kept for reading.
// ECMAScript-style patterns over PCRE2 (JIT where available). The subject is a
// code-page-936 text; matching runs on its characters (never on raw GBK bytes, so
// a trail byte cannot start a match) and texts come back in code page 936.
// Every engine run is bounded: a search that hits the bound keeps the matches
// found before it. Nothing reports an error; out-of-range reads give empty values.
#pragma once

#include <cstddef>
#include <memory>

#include "text/text.h"

namespace qinghe {

// A subject that searches share. A search of the same shared text as the last
// search of this thread, or of a part of it, reuses that search's conversion
// for the engine. The text must not change while it is shared.
using SharedText = std::shared_ptr<const Text>;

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

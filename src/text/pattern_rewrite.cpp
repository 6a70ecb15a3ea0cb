#include "text/pattern_rewrite.h"

#include <optional>
#include <vector>

namespace qinghe::regex_detail {

namespace {

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters with a meaning of their own outside a class. A ']' on its own is
// a literal to the engine, but this reader does not take it.
bool IsMeta(char c) {
    switch (c) {
        case '\\':
        case '^':
        case '$':
        case '.':
        case '|':
        case '?':
        case '*':
        case '+':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

enum class Kind { Literal, Wildcard, AnyCharacter, Quantifier, Open, Close };

struct Token {
    Kind kind;
    std::size_t at;  // offset in the pattern
    char literal;
    std::string_view quantifier;
};

Token Make(Kind kind, std::size_t at, char literal = 0, std::string_view quantifier = {}) {
    return {kind, at, literal, quantifier};
}

constexpr std::string_view kAnyCharacter = "[\\s\\S]";

// The pattern as tokens, or nothing when it holds a piece this reader does not
// know: every piece it takes stands for itself, so that a "[\s\S]" it finds is
// one for sure, not a part of a class or of an escape. It takes ASCII literals,
// a backslash before a character that is no letter or digit (a literal), ".",
// [\s\S], the quantifiers * + ? with a lazy ?, "(", "(?:" and ")".
std::optional<std::vector<Token>> Read(std::string_view p) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) {
            return std::nullopt;
        }
        if (p.substr(i, kAnyCharacter.size()) == kAnyCharacter) {
            tokens.push_back(Make(Kind::AnyCharacter, i));
            i += kAnyCharacter.size();
        } else if (c == '\\') {
            if (i + 1 >= p.size() || IsAsciiAlnum(p[i + 1]) ||
                static_cast<unsigned char>(p[i + 1]) >= 0x80 ||
                static_cast<unsigned char>(p[i + 1]) < 0x20) {
                return std::nullopt;
            }
            tokens.push_back(Make(Kind::Literal, i, p[i + 1]));
            i += 2;
        } else if (c == '.') {
            tokens.push_back(Make(Kind::Wildcard, i));
            ++i;
        } else if (c == '*' || c == '+' || c == '?') {
            const std::size_t length = i + 1 < p.size() && p[i + 1] == '?' ? 2 : 1;
            tokens.push_back(Make(Kind::Quantifier, i, 0, p.substr(i, length)));
            i += length;
        } else if (c == '(') {
            if (p.substr(i, 2) == "(?" && p.substr(i, 3) != "(?:") {
                return std::nullopt;
            }
            tokens.push_back(Make(Kind::Open, i));
            i += p.substr(i, 3) == "(?:" ? 3 : 1;
        } else if (c == ')') {
            tokens.push_back(Make(Kind::Close, i));
            ++i;
        } else if (IsMeta(c)) {
            return std::nullopt;
        } else {
            tokens.push_back(Make(Kind::Literal, i, c));
            ++i;
        }
    }
    return tokens;
}

void AppendLiteral(std::string& out, char c) {
    if (!IsAsciiAlnum(c)) {
        out += '\\';
    }
    out += c;
}

}  // namespace

FasterForm FasterEquivalent(std::string_view pattern) {
    const FasterForm unchanged{std::string(pattern), {}};
    const std::optional<std::vector<Token>> read = Read(pattern);
    if (!read) {
        return unchanged;
    }
    const std::vector<Token>& tokens = *read;
    // The literal text at the end: literals that no quantifier follows.
    std::size_t first = tokens.size();
    while (first > 0 && tokens[first - 1].kind == Kind::Literal) {
        --first;
    }
    if (first == tokens.size() || first < 2 || tokens[first - 1].kind != Kind::Quantifier ||
        tokens[first - 1].quantifier != "*?" || tokens[first - 2].kind != Kind::AnyCharacter ||
        IsAsciiAlnum(tokens[first].literal)) {
        return unchanged;
    }
    // Outside every group, and the groups before it closed: the literal ends the
    // whole pattern, not an alternative or a repeated group.
    int depth = 0;
    for (std::size_t k = 0; k < first; ++k) {
        depth += tokens[k].kind == Kind::Open ? 1 : tokens[k].kind == Kind::Close ? -1 : 0;
        if (depth < 0) {
            return unchanged;
        }
    }
    if (depth != 0) {
        return unchanged;
    }
    // A quantifier after a quantifier or after "(" is an error to the engine;
    // this reader takes it, so the pattern is left for the engine to refuse.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == Kind::Quantifier &&
            (k == 0 || tokens[k - 1].kind == Kind::Quantifier ||
             tokens[k - 1].kind == Kind::Open)) {
            return unchanged;
        }
    }

    const char lead = tokens[first].literal;
    std::string closing(1, lead);
    std::string rest;
    for (std::size_t k = first + 1; k < tokens.size(); ++k) {
        closing += tokens[k].literal;
        AppendLiteral(rest, tokens[k].literal);
    }
    std::string out(pattern.substr(0, tokens[first - 2].at));
    out += "(?:[^";
    AppendLiteral(out, lead);
    out += "]++";
    if (!rest.empty()) {
        out += '|';
        AppendLiteral(out, lead);
        out += "(?!";
        out += rest;
        out += ')';
    }
    out += ")*+";
    AppendLiteral(out, lead);
    out += rest;
    return {std::move(out), std::move(closing)};
}

}  // namespace qinghe::regex_detail

// The packer's ignore rules.
#include "io/GamePackageIgnore.h"

#include <cstring>

namespace game_package {

namespace {

// Matches a bracket expression at `pattern` (just after '[') against `c`; sets `end` to the
// character after ']'. False with end null when the bracket does not close (then '[' is literal).
bool bracketMatches(const char* pattern, char c, const char*& end)
{
    const char* p = pattern;
    bool negated = *p == '!' || *p == '^';
    if (negated)
        ++p;
    bool matched = false;
    bool first = true;
    // A ']' right after the opening, or after the negation, is an ordinary member: "[]a]" matches
    // ']' or 'a'.
    while (*p && (*p != ']' || first)) {
        first = false;
        char low = *p;
        if (low == '\\' && p[1])
            low = *++p;
        char high = low;
        if (p[1] == '-' && p[2] && p[2] != ']') {
            high = p[2];
            if (high == '\\' && p[3])
                high = *(++p + 2);
            p += 2;
        }
        if (c >= low && c <= high)
            matched = true;
        ++p;
    }
    if (*p != ']') {
        end = nullptr;
        return false;
    }
    end = p + 1;
    // Negation flips the result: "[!a]" against 'b' has matched false and negated true, so it
    // matches. A '/' is refused either way, so that a set cannot cross folders.
    return matched != negated && c != '/';
}

} // namespace

// Walks both strings together; a star tries each possible length, shortest first, by recursing on
// the rest of the pattern.
bool globMatches(const char* pattern, const char* text)
{
    for (;;) {
        char p = *pattern;
        if (p == '\0')
            return *text == '\0';
        if (p == '*') {
            if (pattern[1] == '*') {
                // "**/" also matches no folder at all; "**" anything, slashes included.
                const char* rest = pattern + 2;
                if (*rest == '/' && globMatches(rest + 1, text))
                    return true;
                for (const char* t = text;; ++t) {
                    if (globMatches(rest, t))
                        return true;
                    if (*t == '\0')
                        return false;
                }
            }
            for (const char* t = text;; ++t) {
                if (globMatches(pattern + 1, t))
                    return true;
                // A single star stops at a slash: "*.lua" matches "a.lua" but not "a/b.lua".
                if (*t == '\0' || *t == '/')
                    return false;
            }
        }
        // Tested after the stars, which may match nothing; whatever else is left in the pattern
        // needs a character.
        if (*text == '\0')
            return false;
        if (p == '?') {
            if (*text == '/')
                return false;
        } else if (p == '[') {
            const char* end = nullptr;
            bool matched = bracketMatches(pattern + 1, *text, end);
            if (end) {
                if (!matched)
                    return false;
                pattern = end;
                ++text;
                continue;
            }
            if (*text != '[')
                return false;
        } else {
            // A backslash makes the next character literal; at the very end of the pattern it
            // stands for itself.
            if (p == '\\' && pattern[1])
                p = *++pattern;
            if (p != *text)
                return false;
        }
        ++pattern;
        ++text;
    }
}

void IgnoreRules::add(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Accepts ignore files with Windows line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Trailing spaces end a pattern unless escaped.
        while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        Rule rule;
        if (line[0] == '!') {
            rule.negated = true;
            line.erase(0, 1);
        } else if (line[0] == '\\' && line.size() > 1 && (line[1] == '#' || line[1] == '!')) {
            line.erase(0, 1);
        }
        // Taken off before the search for a slash, so "build/" stays unanchored and applies at any
        // depth, while "src/build/" is anchored.
        if (!line.empty() && line.back() == '/') {
            rule.foldersOnly = true;
            line.pop_back();
        }
        if (line.find('/') != std::string::npos) {
            rule.anchored = true;
            if (line[0] == '/')
                line.erase(0, 1);
        }
        // Lines such as "!" or "/" have nothing left to match.
        if (line.empty())
            continue;
        rule.pattern = line;
        rules_.push_back(rule);
    }
}

bool IgnoreRules::ignores(const std::string& path, bool isFolder) const
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    bool ignored = false;
    // No early exit, as later rules overrule earlier ones: with "*.log" and then "!keep.log",
    // "keep.log" is first ignored and then taken back.
    for (const Rule& rule : rules_) {
        if (rule.foldersOnly && !isFolder)
            continue;
        // Unanchored rules see only the last part of the path: "*.tmp" is tried against "x.tmp"
        // for "a/b/x.tmp".
        if (globMatches(rule.pattern.c_str(), rule.anchored ? path.c_str() : name.c_str()))
            ignored = !rule.negated;
    }
    return ignored;
}

} // namespace game_package

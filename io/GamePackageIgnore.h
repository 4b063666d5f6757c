// The files `quarnel pack` leaves out of a package: the rules of a game folder's .quarnelignore, in
// the syntax of gitignore files (a subset: globs with *, ? and [...], ** across folders, a trailing
// / for folders only, a leading or inner / anchoring a pattern to the folder, ! taking a path back,
// # comments, \ escaping a leading # or !). The last rule that matches a path decides; a path in
// a left-out folder is left out with it.
#pragma once

#include <string>
#include <vector>

namespace game_package {

// Left out of every package before the ignore file's own rules (which may take them back with !).
constexpr const char kDefaultIgnore[] = ".git/\n.*.swp\n*~\n.DS_Store\n";
// The ignore file of a game folder (never packed itself).
constexpr const char kIgnoreFile[] = ".quarnelignore";

class IgnoreRules {
public:
    // Adds the rules of an ignore file's text, after those already there.
    void add(const std::string& text);
    // Whether `path` (relative to the game folder, '/'-separated, no trailing slash) is left out
    // by the rules themselves; a folder's rules do not reach the paths inside it here (the packer
    // skips a left-out folder whole).
    bool ignores(const std::string& path, bool isFolder) const;

private:
    struct Rule {
        std::string pattern; // without the !, the anchoring / and the trailing /
        bool negated = false;
        bool foldersOnly = false;
        bool anchored = false; // matched against the whole path, else against each path's name
    };
    std::vector<Rule> rules_;
};

// Whether the glob `pattern` matches all of `text`: * and ? stand for characters other than '/',
// ** for any characters, [...] for one character of a set ([!...] or [^...] outside it).
bool globMatches(const char* pattern, const char* text);

} // namespace game_package

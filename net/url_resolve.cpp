// URI reference resolution: split into components, merge the paths, remove dot segments, and put
// the components back together.
#include "net/url_resolve.h"

#include <algorithm>

namespace net {

namespace {

// The five components of a URI reference; a component that is absent differs from an empty one.
struct UriParts {
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

bool isSchemeStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c)
{
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

UriParts split(const std::string& text)
{
    UriParts parts;
    const size_t end = text.size();
    size_t at = 0;
    // A scheme is a letter and scheme characters before the first ":", ahead of any "/", "?", "#".
    const size_t colon = text.find_first_of(":/?#");
    // The search stops at whichever delimiter comes first, so in "a/b:c" it finds the "/" and the
    // whole text stays path. A leading ":" is no scheme either.
    if (colon != std::string::npos && colon > 0 && text[colon] == ':' && isSchemeStart(text[0])) {
        bool valid = true;
        for (size_t i = 1; i < colon && valid; ++i)
            valid = isSchemeChar(text[i]);
        if (valid) {
            parts.hasScheme = true;
            parts.scheme = text.substr(0, colon);
            at = colon + 1;
        }
    }
    if (text.compare(at, 2, "//") == 0) {
        // find_first_of gives npos when no delimiter follows; std::min turns that into the end of
        // the text.
        const size_t stop = std::min(text.find_first_of("/?#", at + 2), end);
        parts.hasAuthority = true;
        parts.authority = text.substr(at + 2, stop - at - 2);
        at = stop;
    }
    const size_t pathEnd = std::min(text.find_first_of("?#", at), end);
    parts.path = text.substr(at, pathEnd - at);
    at = pathEnd;
    if (at < end && text[at] == '?') {
        // Only "#" ends a query, so a second "?" stays part of it.
        const size_t stop = std::min(text.find('#', at + 1), end);
        parts.hasQuery = true;
        parts.query = text.substr(at + 1, stop - at - 1);
        at = stop;
    }
    if (at < end && text[at] == '#') {
        parts.hasFragment = true;
        parts.fragment = text.substr(at + 1);
    }
    return parts;
}

std::string recompose(const UriParts& parts)
{
    std::string out;
    if (parts.hasScheme)
        out += parts.scheme + ":";
    if (parts.hasAuthority)
        out += "//" + parts.authority;
    out += parts.path;
    if (parts.hasQuery)
        out += "?" + parts.query;
    if (parts.hasFragment)
        out += "#" + parts.fragment;
    return out;
}

// A relative-path reference's path appended to the base's directory (RFC 3986 section 5.2.3).
std::string merge(const UriParts& base, const std::string& path)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const size_t slash = base.path.rfind('/');
    // Keeps the base up to and including its last slash: "/sub/page" and "x" give "/sub/x".
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

bool startsWith(const std::string& text, size_t at, const char* prefix)
{
    // compare shortens its range at the end of the text, so a text shorter than the prefix is just
    // unequal. `at` must not exceed the size, or compare throws.
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Drops the last segment of `output` and the "/" before it.
void dropLastSegment(std::string& output)
{
    // "/a/b" becomes "/a" and "/a" becomes empty. An empty output stays empty, which is how ".."
    // above the root is swallowed.
    const size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

} // namespace

std::string removeDotSegments(const std::string& path)
{
    // The rules of section 5.2.4, tried in its order on what is left of the input.
    std::string input = path;
    std::string output;
    // Each branch shortens the input, so the loop ends. For "/a/b/../c" the output grows to
    // "/a/b", "/../c" cuts it back to "/a" and leaves "/c", and the result is "/a/c".
    while (!input.empty()) {
        if (startsWith(input, 0, "../")) {
            input.erase(0, 3);
        } else if (startsWith(input, 0, "./")) {
            input.erase(0, 2);
        } else if (startsWith(input, 0, "/./")) {
            // Erases two of the three matched characters: the second slash has to stay, as it
            // opens the next segment.
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (startsWith(input, 0, "/../")) {
            input.erase(0, 3);
            dropLastSegment(output);
        } else if (input == "/..") {
            // The slash left behind is copied on the next pass, so "/a/b/.." becomes "/a/" and
            // still names a directory.
            input = "/";
            dropLastSegment(output);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // Searching from 1 skips the segment's own leading slash, so at least one character
            // moves on each pass, even for "//".
            const size_t next = input.find('/', 1);
            const size_t length = next == std::string::npos ? input.size() : next;
            output += input.substr(0, length);
            input.erase(0, length);
        }
    }
    return output;
}

std::string resolveUrlReference(const std::string& base, const std::string& reference)
{
    const UriParts b = split(base);
    const UriParts r = split(reference);
    UriParts t;
    if (r.hasScheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                // r.path is not empty in this branch, so reading its first character is valid.
                t.path = removeDotSegments(r.path[0] == '/' ? r.path : merge(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
    }
    // The fragment comes from the reference alone; one in the base is dropped.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return recompose(t);
}

} // namespace net

// Resolving the target of a redirect: a URI reference (absolute, network-path, absolute-path,
// relative-path, query-only, fragment-only) against the URL it came from, as RFC 3986 section 5.2
// does, dot segments removed. Pure functions, any thread.
#pragma once

#include <string>

namespace net {

// The target URI of `reference` resolved against the absolute URI `base` (RFC 3986 section 5.2.2,
// strict: a reference with a scheme is absolute). "." and ".." segments are removed from the
// result's path, also ".." above the root, so "../other?x=1" from "http://h/sub/dir/page" is
// "http://h/sub/other?x=1".
std::string resolveUrlReference(const std::string& base, const std::string& reference);

// The path with its "." and ".." segments removed (RFC 3986 section 5.2.4).
std::string removeDotSegments(const std::string& path);

} // namespace net

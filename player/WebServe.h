// `quarnel serve OUT/ [--port N]`: a small static HTTP server for a web folder, on the loopback
// address only, with the headers a page needs.
#pragma once

#include <string>

namespace player {

// The Content-Type for a file name, by its extension (application/octet-stream when unknown).
const char* webMimeType(const std::string& name);

// The file under `root` that the request target `target` (its path, a query or fragment ignored)
// names: percent-decoded, "/" and folders give their index.html. False when the target is
// malformed or leaves the root (a ".." segment, a link pointing out), or nothing is there.
bool resolveWebPath(const std::string& root, const std::string& target, std::string& file);

// Serves `folder` at http://127.0.0.1:PORT/ until the process is interrupted (port 0: a free port).
// Prints the address once it listens. GET and HEAD only; every answer carries the cross-origin
// isolation headers (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
// require-corp), which a page needs for shared memory (a build with threads). Returns the exit
// status: 1, with a message, when the folder or the port cannot be had.
int serveWebFolder(const std::string& folder, int port);

} // namespace player

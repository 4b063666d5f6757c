// The native side of the JavaScript host's services (WebServices.cpp).
#pragma once

namespace web {

// Before the game starts: sets the environment the page gives (os.getenv in scripts) and loads the
// library with the stand-in VM, so its host calls reach the JavaScript host.
void attachHost();

} // namespace web

#pragma once

namespace kelvora {

// Receives the application's launch callback. Remote notifications are not
// wired in yet, so there is nothing to register for at launch.
class KelvoraAppDelegate {
public:
    void applicationDidFinishLaunching() {}
};

}  // namespace kelvora

#pragma once

#include <functional>

namespace kelvora::platform {

// Runs work on the main thread's event loop, in the order it was posted; callable
// from any thread. The hand-over goes through a std::mutex, so the data work
// carries is published to the main thread as the C++ memory model (and a thread
// sanitizer) sees it, whatever the event loop does inside.
void postToMainThread(std::function<void()> work);

}  // namespace kelvora::platform

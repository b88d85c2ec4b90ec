#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace kelvora::testing {

// Runs call on a thread of its own and answers whether it returned within a
// generous bound. A call still waiting then on the FIFO at fifo is let go (its
// writing end is opened and closed until the call returns, so each wait ends
// at end of file): the test fails instead of hanging.
template <typename Call>
bool returnsWithoutWaitingOn(const std::filesystem::path& fifo, Call call) {
    auto done = std::async(std::launch::async, std::move(call));
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0) ::close(writer);
        if (done.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) break;
    }
    return false;
}

}  // namespace kelvora::testing

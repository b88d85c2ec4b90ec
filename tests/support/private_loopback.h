#pragma once

#include <cstdint>
#include <string>

namespace kelvora::testing {

// Moves the calling thread into a network namespace of its own, with only its
// loopback up, and back when destroyed. Sockets, threads and processes that
// the thread makes meanwhile stay inside, so nothing reaches the machine's
// network. Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN).
class PrivateLoopback {
public:
    PrivateLoopback();
    ~PrivateLoopback();
    PrivateLoopback(const PrivateLoopback&) = delete;
    PrivateLoopback& operator=(const PrivateLoopback&) = delete;

    // Empty when the namespace is ready; otherwise what went wrong.
    const std::string& failure() const { return failure_; }

    // From now on every TCP segment sent from local port `port` is dropped on
    // arrival, as if the host behind it had gone without a word. Empty on
    // success; otherwise nft's complaint.
    std::string dropTcpFrom(uint16_t port);

private:
    int original_ = -1;
    bool inside_ = false;
    std::string failure_;
};

}  // namespace kelvora::testing

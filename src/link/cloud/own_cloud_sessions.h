#pragma once

#include <memory>
#include <mutex>
#include <set>

namespace kelvora {

// The server processes of this process's own cloud connections. The cloud
// enters each of its connections while it is open; the push channel, which
// listens on a connection of its own, passes over the notifications they
// sent. So the computer's own uploads do not wake it, while a change by any
// other session of the account (the phone, another computer) still does.
// Safe to use from any thread.
class OwnCloudSessions {
public:
    // One open connection's place in the set, left when it goes.
    class Entry {
    public:
        Entry(std::shared_ptr<OwnCloudSessions> sessions, int serverProcess);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        const std::shared_ptr<OwnCloudSessions> sessions_;
        const int serverProcess_;
    };

    bool includes(int serverProcess) const;

private:
    mutable std::mutex mutex_;
    std::multiset<int> processes_;  // two clouds of one process may reach two servers
};

}  // namespace kelvora

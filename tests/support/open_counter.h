#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace kelvora::testing {

// Counts how often files or folders are opened, through inotify: what a reader
// really asks of the file system, whatever caches it keeps in between.
class OpenCounter {
public:
    OpenCounter() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("inotify_init1 failed");
    }
    ~OpenCounter() { ::close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // Watches an existing file or folder; its count starts at 0.
    void watch(const std::filesystem::path& path) {
        const int wd = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
        if (wd < 0) throw std::runtime_error("inotify_add_watch failed for " + path.string());
        names_[wd] = path.string();
        opens_[path.string()] = 0;
    }

    // Opens of path since it was watched (or since the last reset).
    int opens(const std::filesystem::path& path) {
        drain();
        return opens_[path.string()];
    }

    void reset() {
        drain();
        for (auto& [path, count] : opens_) count = 0;
    }

private:
    void drain() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if ((event->mask & IN_OPEN) && names_.count(event->wd)) ++opens_[names_[event->wd]];
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

    int fd_;
    std::map<int, std::string> names_;
    std::map<std::string, int> opens_;
};

}  // namespace kelvora::testing

/*
 * Maps machine paths such as "/proc/stat" into a chosen root folder and reads files and folder
 * listings there. read() and list() both go through path(), and readLine() builds on read(), so
 * one root redirects them all. A file that cannot be opened gives no text, and a folder that
 * cannot be opened gives an empty list.
 */
#include "platform/linux/sysroot.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace kelvora::platform {

Sysroot::Sysroot(std::filesystem::path root) : root_(root.empty() ? std::filesystem::path("/") : std::move(root)) {}

Sysroot Sysroot::fromEnvironment() {
    const char* env = std::getenv("KELVORA_SYSROOT");
    return Sysroot(env && *env ? std::filesystem::path(env) : std::filesystem::path("/"));
}

std::filesystem::path Sysroot::path(const std::string& machinePath) const {
    if (isHostRoot()) return machinePath;
    // Appending an absolute path would replace root_, so the leading slash goes first:
    // "/proc/stat" under "/tmp/fake" becomes "/tmp/fake/proc/stat".
    return root_ / std::filesystem::path(machinePath).relative_path();
}

std::optional<std::string> Sysroot::read(const std::string& machinePath) const {
    // Plain read(2): kernel files report size 0, so stat-sized reads would miss them.
    const int fd = ::open(path(machinePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // Tested after the append, so the text may pass 16 MiB by up to one buffer; what was read
        // so far is returned.
        if (text.size() > (16u << 20)) break;  // no kernel file we read is this large
    }
    ::close(fd);
    return text;
}

std::optional<std::string> Sysroot::readLine(const std::string& machinePath) const {
    auto text = read(machinePath);
    if (!text) return std::nullopt;
    auto end = text->find('\n');
    // Without a newline end is npos and the whole text is the line; an empty file gives an empty
    // line, not an absent one.
    std::string line = text->substr(0, end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\0'))
        line.pop_back();
    return line;
}

std::vector<std::string> Sysroot::list(const std::string& machinePath) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path(machinePath), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified. This is text order, so "hwmon10" comes before "hwmon2".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvora::platform

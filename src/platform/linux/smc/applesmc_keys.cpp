#include "platform/linux/smc/applesmc_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

namespace {

std::string path(const char* file) { return std::string(AppleSMCKeys::deviceFolder) + "/" + file; }

// Non-blocking: a recording may hold anything in its place, a FIFO included.
int openSelection(const Sysroot& root, int flags) {
    return ::open(root.path(path("key_at_index")).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags);
}

// The driver answers the key_at_index_* files for the index last written to key_at_index.
class SysfsAppleSMCKeys final : public AppleSMCKeys {
public:
    explicit SysfsAppleSMCKeys(const Sysroot& root) : root_(root) {}

    std::optional<uint32_t> count() override {
        auto text = root_.read(path("key_count"));
        auto n = text ? kernel_text::parseInteger(*text) : std::nullopt;
        if (!n || *n < 0 || *n > UINT32_MAX) return std::nullopt;
        return static_cast<uint32_t>(*n);
    }

    std::optional<std::string> name(uint32_t index) override {
        if (!select(index)) return std::nullopt;
        return line("key_at_index_name");
    }

    std::optional<Info> info(uint32_t index) override {
        if (!select(index)) return std::nullopt;
        auto type = line("key_at_index_type");
        auto text = root_.read(path("key_at_index_data_length"));
        auto size = text ? kernel_text::parseInteger(*text) : std::nullopt;
        if (!type || !size || *size <= 0 || *size > UINT32_MAX) return std::nullopt;
        return Info{*type, static_cast<uint32_t>(*size)};
    }

    std::optional<std::vector<uint8_t>> data(uint32_t index) override {
        if (!select(index)) return std::nullopt;
        auto bytes = root_.read(path("key_at_index_data"));
        if (!bytes) return std::nullopt;
        return std::vector<uint8_t>(bytes->begin(), bytes->end());
    }

private:
    bool select(uint32_t index) {
        const int fd = openSelection(root_, O_TRUNC);
        if (fd < 0) return false;
        const std::string text = std::to_string(index);
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return written;
    }

    // The text the driver prints, without its line feed but with the key's own blanks.
    std::optional<std::string> line(const char* file) {
        auto text = root_.read(path(file));
        if (!text) return std::nullopt;
        if (!text->empty() && text->back() == '\n') text->pop_back();
        if (text->empty()) return std::nullopt;
        return text;
    }

    Sysroot root_;
};

}  // namespace

bool AppleSMCKeys::isLoaded(const Sysroot& root) { return ::access(root.path(path("key_count")).c_str(), R_OK) == 0; }

std::unique_ptr<AppleSMCKeys> AppleSMCKeys::open(const Sysroot& root) {
    if (!isLoaded(root)) return nullptr;
    const int fd = openSelection(root, 0);
    if (fd < 0) return nullptr;
    ::close(fd);
    return std::make_unique<SysfsAppleSMCKeys>(root);
}

}  // namespace kelvora::platform

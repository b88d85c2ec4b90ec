#include "platform/linux/smc/applesmc_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

namespace {

std::string path(const char* file) { return std::string(AppleSMCKeys::deviceFolder) + "/" + file; }

std::optional<uint32_t> unsigned32(const std::optional<std::string>& text) {
    auto n = text ? kernel_text::parseInteger(*text) : std::nullopt;
    if (!n || *n < 0 || *n > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

// The driver answers the key_at_index_* files for the index last written to
// key_at_index. A recorded machine is never written to: it holds the files of
// the one key selected when it was recorded, and only that key answers.
// The files change with every selection, so none is kept for the sample.
class SysfsAppleSMCKeys final : public AppleSMCKeys {
public:
    explicit SysfsAppleSMCKeys(const Sysroot& root)
        : root_(root.root()),
          recorded_(root.isHostRoot() ? std::nullopt : unsigned32(root_.read(path("key_at_index")))) {}

    std::optional<uint32_t> count() override { return unsigned32(root_.read(path("key_count"))); }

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
        if (!root_.isHostRoot()) return recorded_ == index;
        // Non-blocking: whatever stands in the file's place must not hold the sample.
        const int fd = ::open(root_.path(path("key_at_index")).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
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
    std::optional<uint32_t> recorded_;  // the recording's selection
};

}  // namespace

bool AppleSMCKeys::isLoaded(const Sysroot& root) { return ::access(root.path(path("key_count")).c_str(), R_OK) == 0; }

std::unique_ptr<AppleSMCKeys> AppleSMCKeys::open(const Sysroot& root) {
    if (!isLoaded(root)) return nullptr;
    // Asked, not opened: a recording keeps its own file modes and is not opened for writing.
    if (::faccessat(AT_FDCWD, root.path(path("key_at_index")).c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
    return std::make_unique<SysfsAppleSMCKeys>(root);
}

}  // namespace kelvora::platform

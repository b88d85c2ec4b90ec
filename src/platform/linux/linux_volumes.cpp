/*
 * Gives a volume's available and total bytes from a single statvfs call, or nothing when that call
 * fails.
 */
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/diagnostics.h"
#include "platform/linux/linux_machine.h"

namespace kelvora::platform::linux_machine {

namespace {

int64_t bytes(uint64_t blocks, uint64_t blockSize) {
    constexpr auto limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Stops at the largest int64_t instead of overflowing. Dividing the limit keeps the test
    // itself from overflowing: with 4096-byte blocks, 2^51 blocks are already too many. A block
    // size of zero skips the division and gives 0.
    if (blockSize != 0 && blocks > limit / blockSize) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(blocks * blockSize);
}

// statvfs of the path under the root: under a recording that is the recording's
// own folder, since a recording does not replay its disk.
class LinuxVolumes final : public Volumes {
public:
    explicit LinuxVolumes(const Sysroot& root) : root_(root) {}

    std::optional<VolumeCapacity> capacity(const std::string& path) override {
        struct statvfs s {};
        if (::statvfs(root_.path(path).c_str(), &s) != 0) {
            // Saved first, because building the message makes calls that may change errno.
            const int error = errno;
            diagnostics::report(DiagnosticArea::readers, [&] {
                return "disk: statvfs of " + root_.path(path).string() +
                       " failed: " + std::generic_category().message(error);
            });
            return std::nullopt;
        }
        // f_bavail leaves out the blocks reserved for root. Both counts are in units of f_frsize,
        // not f_bsize.
        return VolumeCapacity{bytes(s.f_bavail, s.f_frsize), bytes(s.f_blocks, s.f_frsize)};
    }

private:
    Sysroot root_;
};

}  // namespace

std::shared_ptr<Volumes> makeVolumes(const Sysroot& root) { return std::make_shared<LinuxVolumes>(root); }

}  // namespace kelvora::platform::linux_machine

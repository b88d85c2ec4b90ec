/*
 * Finds the graphics cards whose driver reports a load and gives that load as registry properties.
 * all filters and orders the class folder's names and keeps the cards with a readable load file;
 * properties reads that file anew at each call.
 */
#include "platform/linux/sysfs/drm_accelerator.h"

#include <algorithm>

#include "platform/diagnostics.h"
#include "platform/linux/files/kernel_text.h"
#include "platform/linux/sysfs/sysfs_device.h"

namespace kelvora::platform {

namespace {

constexpr const char* busyPercent = "device/gpu_busy_percent";

// N of a "cardN" folder; connectors ("card0-eDP-1") and render nodes are not cards.
std::optional<int64_t> cardNumber(std::string_view name) {
    // A bare "card" and a sign after it are refused here, so "card-1" is not taken for a negative
    // number.
    if (name.substr(0, 4) != "card" || name.size() == 4 || name[4] == '+' || name[4] == '-') return std::nullopt;
    return kernel_text::parseInteger(name.substr(4));
}

}  // namespace

std::vector<DrmAccelerator> DrmAccelerator::all(const Sysroot& root, const std::vector<std::string>& classNames) {
    std::vector<std::pair<int64_t, std::string>> cards;
    for (const auto& name : classNames)
        if (auto n = cardNumber(name)) cards.emplace_back(*n, name);
    // Sorted by number, not by name: card2 comes before card10.
    std::sort(cards.begin(), cards.end());
    if (cards.empty())
        diagnostics::report(DiagnosticArea::readers,
                            [&] { return "GPU: no card under " + root.path(classFolder).string(); });
    std::vector<DrmAccelerator> found;
    for (const auto& card : cards) {
        const SysfsDevice device(root, std::string(classFolder) + "/" + card.second);
        // Cards without the load file are reported and left out, so positions in the result need
        // not match card numbers.
        if (device.isReadable(busyPercent)) {
            found.push_back(DrmAccelerator(root, device.folder()));
            continue;
        }
        diagnostics::report(DiagnosticArea::readers, [&] {
            return "GPU: " + root.path(device.folder() + "/" + busyPercent).string() +
                   " is not readable: this card's driver does not report its load";
        });
    }
    return found;
}

RegistryDictionary DrmAccelerator::properties() const {
    const SysfsDevice device(root_, folder_);
    RegistryDictionary p;
    // Checked before the load is read, since that read could wake the card. A suspended card and a
    // failed read both give an empty dictionary.
    if (device.isSuspended()) {
        diagnostics::report(DiagnosticArea::readers, [&] {
            return "GPU: " + root_.path(folder_).string() + " is runtime-suspended: not read, so it stays asleep";
        });
        return p;
    }
    if (auto busy = device.integer(busyPercent))
        p.emplace("PerformanceStatistics", RegistryDictionary{{"Device Utilization %", *busy}});
    return p;
}

}  // namespace kelvora::platform

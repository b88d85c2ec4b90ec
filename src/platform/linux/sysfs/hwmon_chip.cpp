/*
 * Finds the hwmon chips and the sensor numbers in each. Folder and file names go through
 * numberIn(), and the numbers are then sorted as integers, because the listing comes in text
 * order. The sensor lists are taken once, at construction, while label() reads its file on each
 * call.
 */
#include "platform/linux/sysfs/hwmon_chip.h"

#include <algorithm>
#include <charconv>

#include "platform/utf8_text.h"

namespace kelvora::platform {

namespace {

constexpr const char* classFolder = "/sys/class/hwmon";

// The number in "<prefix><n><suffix>", or none when the name is not of that form.
std::optional<int> numberIn(const std::string& name, std::string_view prefix, std::string_view suffix) {
    // The size test leaves at least one character for the number: "temp_input" is refused, and
    // first stays below last.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    int n = 0;
    const auto [end, error] = std::from_chars(first, last, n);
    // The end test refuses trailing characters: in "temp1_max_input" the parse gives 1 but stops
    // at "_max", so the result is none.
    if (error != std::errc() || end != last || n < 0) return std::nullopt;
    return n;
}

}  // namespace

std::vector<HwmonChip> HwmonChip::all(const Sysroot& root) {
    std::vector<std::pair<int, std::string>> numbered;
    for (const auto& entry : root.list(classFolder))
        if (auto n = numberIn(entry, "hwmon", "")) numbered.emplace_back(*n, entry);
    std::sort(numbered.begin(), numbered.end());
    std::vector<HwmonChip> chips;
    for (const auto& [n, entry] : numbered) chips.emplace_back(root, std::string(classFolder) + "/" + entry);
    return chips;
}

HwmonChip::HwmonChip(const Sysroot& root, const std::string& folder) : root_(root), device_(root, folder) {
    auto name = device_.text("name");
    // The fallback is the part after the last slash: "/sys/class/hwmon/hwmon3" gives "hwmon3".
    name_ = decodeUTF8Lossy(name && !name->empty() ? *name : folder.substr(folder.rfind('/') + 1));
    for (const auto& entry : root.list(folder)) {
        if (auto n = numberIn(entry, "temp", "_input")) temperatures_.push_back(*n);
        if (auto n = numberIn(entry, "fan", "_input")) fans_.push_back(*n);
    }
    std::sort(temperatures_.begin(), temperatures_.end());
    std::sort(fans_.begin(), fans_.end());
}

std::optional<std::string> HwmonChip::label(const std::string& kind, int n) const {
    auto text = device_.text(kind + std::to_string(n) + "_label");
    // An empty label file counts as no label.
    if (!text || text->empty()) return std::nullopt;
    return decodeUTF8Lossy(*text);
}

}  // namespace kelvora::platform

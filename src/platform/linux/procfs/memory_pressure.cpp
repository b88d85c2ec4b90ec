/*
 * Turns the kernel's pressure stall text into one level: avg10 finds a line by its first word and
 * reads its average, and memoryPressureLevel weighs the two averages.
 */
#include "platform/linux/procfs/memory_pressure.h"

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

namespace {

// The avg10 figure of the line that starts with kind ("some" or "full").
std::optional<double> avg10(std::string_view text, std::string_view kind) {
    while (!text.empty()) {
        std::string_view line = kernel_text::nextLine(text);
        if (kernel_text::nextField(line) != kind) continue;
        const std::string_view field = kernel_text::nextField(line);
        if (field.substr(0, 6) != "avg10=") return std::nullopt;
        auto value = kernel_text::parseDecimal(field.substr(6));
        if (!value || *value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int32_t> memoryPressureLevel(std::string_view psiText) {
    const auto some = avg10(psiText, "some");
    if (!some) return std::nullopt;
    // Without a usable "full" line the "some" figure decides alone.
    const double full = avg10(psiText, "full").value_or(0);
    // The worst level is tested first: some at 12 with full at 11 gives 4, not 2.
    if (full >= 10 || *some >= 40) return 4;
    if (*some >= 10) return 2;
    return 1;
}

}  // namespace kelvora::platform

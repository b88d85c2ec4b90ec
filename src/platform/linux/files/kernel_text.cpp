/*
 * Takes text apart without copying it. The parse functions trim their input and give nullopt
 * unless all of the rest is valid, while nextLine and nextField cut a piece off the front of the
 * caller's view. Returned views point into the caller's buffer, which must outlive them.
 */
#include "platform/linux/files/kernel_text.h"

#include <charconv>
#include <cmath>

namespace kelvora::platform::kernel_text {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; }

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int64_t> parseInteger(std::string_view text) {
    text = trim(text);
    // from_chars accepts no leading plus, so "+5" is read as 5 by dropping it. "+-5" keeps its
    // plus and fails instead of reading as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12 kB", and a number beyond int64_t comes back
    // as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    text = trim(text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The fixed format stops "1e3" at the e, so the end check refuses it; "inf" and "nan" do parse
    // and are refused by isfinite.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "0-2,8" gives 0, 1, 2, 8. Order and repeats are kept as written, a single trailing comma is
// accepted, and an empty item before a comma or an empty list gives nullopt.
std::optional<std::vector<unsigned>> parseCPUList(std::string_view text) {
    text = trim(text);
    std::vector<unsigned> cpus;
    constexpr unsigned limit = 1u << 16;  // far beyond any machine; bounds a hostile range
    while (!text.empty()) {
        const size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t dash = item.find('-');
        auto first = parseInteger(item.substr(0, dash));
        auto last = dash == std::string_view::npos ? first : parseInteger(item.substr(dash + 1));
        // Checked before the loop below, so a falling range like "3-1" or a huge one is refused
        // without adding anything.
        if (!first || !last || *first < 0 || *last < *first || *last >= limit) return std::nullopt;
        // Ranges may repeat; the whole list stays within the limit too.
        if (cpus.size() + static_cast<size_t>(*last - *first + 1) > limit) return std::nullopt;
        for (int64_t cpu = *first; cpu <= *last; ++cpu) cpus.push_back(static_cast<unsigned>(cpu));
    }
    if (cpus.empty()) return std::nullopt;
    return cpus;
}

// An empty line and used-up text both return an empty view, so a caller must test text itself to
// know when to stop.
std::string_view nextLine(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

// Newlines count as blanks, so this runs on into the next line unless given a single line. An
// empty field means only blanks were left.
std::string_view nextField(std::string_view& text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !isBlank(text[end])) ++end;
    std::string_view field = text.substr(start, end - start);
    text.remove_prefix(end);
    return field;
}

}  // namespace kelvora::platform::kernel_text

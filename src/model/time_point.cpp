/*
 * Converts time points to ISO 8601 text and back, and to and from seconds as a double. Formatting
 * lets std::chrono split the time into UTC calendar fields and writes them into a fixed pattern.
 * Parsing checks the text position by position, counts the days with its own calendar arithmetic
 * and subtracts the offset; it answers nullopt for text it does not accept.
 */
#include "model/time_point.h"

#include <cmath>
#include <ctime>

namespace kelvora {

namespace {

// Days from 1970-01-01, negative before it. Years start on 1 March, so a leap day comes last, and
// are grouped in eras of 400 years or 146097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy
// 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 to round down; this
    // keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly count digits, with no sign or space allowed. out is set only on success.
bool digits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::string formatIso8601(TimePoint t) {
    using namespace std::chrono;
    // floor rounds towards the past before 1970 too: half a second before the epoch is 23:59:59 of
    // the day before, where a cast would give 00:00:00.
    const auto secs = floor<seconds>(t);
    const auto days = floor<std::chrono::days>(secs);
    const year_month_day ymd{days};
    const hh_mm_ss hms{secs - days};
    const int year = static_cast<int>(ymd.year());
    const unsigned month = static_cast<unsigned>(ymd.month()), day = static_cast<unsigned>(ymd.day());
    const int hour = static_cast<int>(hms.hours().count()), minute = static_cast<int>(hms.minutes().count()),
              second = static_cast<int>(hms.seconds().count());
    // Written digit by digit: the phone link formats one date per history
    // point, and printf would be most of a payload's cost. A time point spans
    // the years 1677 to 2262, so four digits always suffice.
    std::string out = "0000-00-00T00:00:00Z";
    auto two = [&out](size_t at, unsigned v) {
        out[at] = static_cast<char>('0' + v / 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, static_cast<unsigned>(year) / 100);
    two(2, static_cast<unsigned>(year) % 100);
    two(5, month);
    two(8, day);
    two(11, static_cast<unsigned>(hour));
    two(14, static_cast<unsigned>(minute));
    two(17, static_cast<unsigned>(second));
    return out;
}

std::string formatIso8601Milliseconds(TimePoint t) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(t);
    const auto fraction = static_cast<unsigned>((milliseconds - floor<seconds>(milliseconds)).count());
    std::string out = formatIso8601(t);
    // Goes in just before the Z, with leading zeros kept: 7 ms becomes ".007".
    out.insert(out.size() - 1, {'.', static_cast<char>('0' + fraction / 100),
                                static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)});
    return out;
}

std::optional<TimePoint> parseIso8601(std::string_view s) {
    int year, month, day, hour, minute, second;
    // The length check must stay ahead of the direct indexing, which reaches up to s[16].
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    // Second 60 allows for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    size_t pos = 19;
    // Counted in whole nanoseconds, so "…00.123Z" reads back as exactly 123 ms
    // (a binary fraction would fall just short of it); digits past the ninth are dropped.
    int64_t fractionNanoseconds = 0;
    if (pos < s.size() && s[pos] == '.') {
        // The weight of the next digit in nanoseconds: "123" adds 100,000,000, 20,000,000 and
        // 3,000,000. After nine digits it is 0, so further ones add nothing.
        int64_t scale = 100'000'000;
        ++pos;
        const size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            fractionNanoseconds += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    int64_t offsetSeconds = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
            return std::nullopt;
        // Positive offsets lie ahead of UTC and are subtracted below: 12:00+02:00 is 10:00Z.
        offsetSeconds = int64_t{oh * 3600 + om * 60} * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    const int64_t epochSeconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                                 int64_t{hour} * 3600 + int64_t{minute} * 60 + second - offsetSeconds;
    using namespace std::chrono;
    // A time point spans about 292 years either side of 1970; a date beyond
    // that is refused rather than wrapped.
    constexpr int64_t limit = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
    if (epochSeconds > limit || epochSeconds < -limit) return std::nullopt;
    return TimePoint{duration_cast<system_clock::duration>(seconds{epochSeconds} + nanoseconds{fractionNanoseconds})};
}

double secondsSince1970(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Around 1.7e9 seconds a double moves in steps of about 0.24 microseconds, so a round trip through
// it may not restore the exact tick.
TimePoint fromSecondsSince1970(double seconds) {
    using namespace std::chrono;
    return TimePoint{duration_cast<system_clock::duration>(duration<double>{seconds})};
}

}  // namespace kelvora

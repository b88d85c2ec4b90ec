/*
 * Fixes the JSON form of a MacPayload, one snapshot plus a list of history points, in both
 * directions. jsonData() writes compact bytes and throws EncodingError for numbers JSON cannot
 * hold; fromJsonData() reads them back and throws DecodingError for any refused input listed here.
 * The exact-text tests guard the format itself, while the round trips guard that the values
 * survive it.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "link/wire/mac_payload.h"
#include "model/json_fields.h"

namespace kelvora {
namespace {

TimePoint at(int64_t seconds) { return TimePoint{std::chrono::seconds(seconds)}; }

std::string text(const MacPayload& payload) {
    const Bytes data = payload.jsonData();
    return std::string(data.begin(), data.end());
}

// A payload with both a full and a sparse history point. Its date carries 400 ms, which the JSON
// does not keep, so a test that compares a round trip has to replace the date first.
MacPayload fullPayload() {
    MacPayload payload;
    payload.snapshot.date = at(1740822060) + std::chrono::milliseconds(400);
    payload.snapshot.model = "Mac15,3";
    payload.snapshot.cpuUsage = 0.25;
    payload.snapshot.memoryUsed = 8ull << 30;
    payload.snapshot.memoryTotal = 16ull << 30;
    payload.snapshot.temperatures = TemperatureSummary{};
    payload.snapshot.temperatures->cpuAverage = 51.5;
    payload.history = {{at(1740821940), 0.3f, 48.7f, 0.0f, 0.61f}, {at(1740822000), 0.1f, {}, {}, {}}};
    return payload;
}

// Dates are cut to the second, not rounded: 999 ms past 09:41:00 is still written as 09:41:00.
// Floats use the fewest digits that identify the float, so 0.3f is 0.3 and not the
// 0.30000001192092896 it becomes when widened to double, and 3.0f is plain 3.
TEST(MacPayloadJson, CompactWithWholeSecondDatesAndShortestFloats) {
    MacPayload payload;
    payload.snapshot.date = at(1740822060) + std::chrono::milliseconds(999);
    payload.history = {{at(1740822000), 0.3f, 48.7f, 3.0f, 1e-7f}};
    EXPECT_EQ(text(payload),
              R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},)"
              R"("history":[{"t":"2025-03-01T09:40:00Z","cpu":0.3,"cpuTemp":48.7,"swapGB":3,"memory":1e-07}]})");
}

TEST(MacPayloadJson, AbsentMeasurementsAreLeftOut) {
    MacPayload payload;
    payload.snapshot.date = at(0);
    payload.history = {{at(60), {}, 42.0f, {}, {}}};
    EXPECT_EQ(text(payload), R"({"snapshot":{"date":"1970-01-01T00:00:00Z"},)"
                             R"("history":[{"t":"1970-01-01T00:01:00Z","cpuTemp":42}]})");
    // An empty history is still written as [], because the reader refuses a payload without that
    // key.
    payload.history.clear();
    EXPECT_EQ(text(payload), R"({"snapshot":{"date":"1970-01-01T00:00:00Z"},"history":[]})");
}

TEST(MacPayloadJson, FloatsReadBackAsTheSameFloat) {
    // The extremes matter here: the largest float must not overflow on reading and the smallest
    // subnormal must not become zero. 16777217 is 2^24 + 1, which a float cannot hold, so the
    // value under test is already 16777216.
    for (float value : {0.3f, 0.1f, 48.7f, 1.0f / 3.0f, 16777217.0f, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::denorm_min(), -0.0f}) {
        MacPayload payload;
        payload.history = {{at(0), value, value, value, value}};
        const auto back = MacPayload::fromJsonData(payload.jsonData());
        ASSERT_EQ(back.history.size(), 1u);
        EXPECT_EQ(back.history[0].cpu, value) << value;
        EXPECT_EQ(back.history[0].swapGB, value) << value;
    }
}

TEST(MacPayloadJson, RoundTripsAPayloadWithWholeSecondDate) {
    MacPayload payload = fullPayload();
    payload.snapshot.date = at(1740822060);
    EXPECT_EQ(MacPayload::fromJsonData(payload.jsonData()), payload);
}

// JSON has no infinity or NaN. One such value, in a float of a history point or a double of the
// snapshot, makes the whole encoding throw instead of turning into null.
TEST(MacPayloadJson, NonFiniteValuesFailTheEncoding) {
    for (float bad : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
        MacPayload payload = fullPayload();
        payload.history[1].memory = bad;
        EXPECT_THROW(payload.jsonData(), json::EncodingError);
    }
    MacPayload payload = fullPayload();
    payload.snapshot.powerWatts = std::nan("");
    EXPECT_THROW(payload.jsonData(), json::EncodingError);
}

TEST(MacPayloadJson, TextThatIsNotUTF8IsReplacedNotFatal) {
    MacPayload payload = fullPayload();
    // The byte 0xff can never occur in UTF-8. It comes back as U+FFFD, the three bytes ef bf bd,
    // so such a string does not round-trip unchanged.
    payload.snapshot.model = std::string("Mac\xff", 4);
    const auto back = MacPayload::fromJsonData(payload.jsonData());
    EXPECT_EQ(back.snapshot.model, "Mac\xef\xbf\xbd");
}

TEST(MacPayloadJson, ReaderAcceptsTheShapeAndRefusesEverythingElse) {
    // An unknown key such as x is skipped, and the integer 2 is accepted for a float field.
    const auto point = MacPayload::fromJsonData(byteView(
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[{"t":"2025-03-01T09:40:00Z","swapGB":2,"x":1}]})"));
    ASSERT_EQ(point.history.size(), 1u);
    EXPECT_EQ(point.history[0], (MacHistoryPoint{at(1740822000), {}, {}, 2.0f, {}}));

    // Syntax errors, missing keys, wrong types and out-of-range values must all surface as the
    // same DecodingError. For example, cpuTemp 1e39 is a valid double but exceeds the largest
    // float, about 3.4e38.
    const char* refused[] = {
        "",
        "not json",
        "[]",
        R"({"history":[]})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"}})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":{}})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[{"cpu":0.5}]})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[{"t":"yesterday"}]})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[{"t":"2025-03-01T09:40:00Z","cpu":"0.5"}]})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[{"t":"2025-03-01T09:40:00Z","cpuTemp":1e39}]})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[7]})",
        R"({"snapshot":[],"history":[]})",
        // Found by fuzzing: dates a time point cannot hold.
        R"({"snapshot":{"date":"4050-03-01T09:41:00Z"},"history":[]})",
        R"({"snapshot":{"date":"2025-03-01T09:41:00Z"},"history":[{"t":"1492-10-12T00:00:00Z"}]})",
    };
    for (const char* input : refused)
        EXPECT_THROW(MacPayload::fromJsonData(byteView(input)), json::DecodingError) << input;
}

}  // namespace
}  // namespace kelvora

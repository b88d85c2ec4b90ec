/*
 * Covers the snapshot record from three sides: its JSON form, the fractions derived from its
 * memory and disk fields, and the ISO 8601 text used for its dates. Optional measurements that are
 * absent are left out of the JSON, while required members of nested records are always written and
 * must be present when read. Encoding and decoding fail as a whole, with EncodingError or
 * DecodingError, rather than yield a partial record.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "model/snapshot_json.h"

namespace kelvora {
namespace {

TimePoint at(int64_t seconds) { return TimePoint{std::chrono::seconds(seconds)}; }

TEST(SnapshotJson, DateOnlySnapshotHasOneMember) {
    MacSnapshot s;
    // The 750 ms are dropped, so the written second is 09 and not 10.
    s.date = at(1738310709) + std::chrono::milliseconds(750);
    auto j = toJson(s);
    EXPECT_EQ(j.dump(), R"({"date":"2025-01-31T08:05:09Z"})");
}

TEST(SnapshotJson, EmptySummaryAndBatteryWriteOnlyTheirRequiredMembers) {
    EXPECT_EQ(toJson(TemperatureSummary{}).dump(), R"({"sources":{}})");
    EXPECT_EQ(toJson(BatteryInfo{}).dump(), R"({"isCharging":false,"onACPower":false})");
    // Doubles keep their .0 here, unlike the history floats of MacPayload, where 3.0f is written
    // as 3.
    EXPECT_EQ(toJson(FanReading{1200, std::nullopt}).dump(), R"({"rpm":1200.0})");
}

// Zeros such as swapUsed must come back as present values, not as absent ones, and 8ull << 30
// needs more than 32 bits. The date is a whole second because the JSON holds no fraction.
TEST(SnapshotJson, FullSnapshotRoundTrips) {
    MacSnapshot s;
    s.date = at(1700000000);
    s.model = "Mac15,3";
    s.chip = "Apple M3";
    s.cpuUsage = 0.25;
    s.cpuCores = std::vector<double>{0.5, 0.0};
    s.cpuGroups = std::vector<CPUCoreGroup>{{"Efficiency", 1, 0.5}, {"Performance", 1, 0.0}};
    s.gpuUsage = 0.1;
    s.memoryUsed = 8ull << 30;
    s.memoryTotal = 16ull << 30;
    s.memoryPressure = MemoryPressure::warning;
    s.swapUsed = 0;
    s.temperatures = TemperatureSummary{50, 60, 40, 30, 35, 45, {{"cpu", "SMC"}, {"ssd", "HID"}}};
    s.fanCount = 2;
    s.fans = std::vector<FanReading>{{1200, 6000}, {1300, std::nullopt}};
    s.powerWatts = 12.5;
    s.battery = BatteryInfo{0.8, true, true, 100, 0.9, 4500, 5000};
    s.netDownBytesPerSec = 1000;
    s.netUpBytesPerSec = 500;
    s.diskFree = 100;
    s.diskTotal = 1000;
    auto text = toJson(s).dump();
    // The second fan has no maximum; its key must be missing, not written as null.
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(snapshotFromJson(nlohmann::json::parse(text)), s);
}

TEST(SnapshotJson, NonFiniteNumbersFailTheWholeEncoding) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        MacSnapshot s;
        s.fans = std::vector<FanReading>{{bad, std::nullopt}};
        EXPECT_THROW(toJson(s), json::EncodingError);
        // A separate snapshot, so the bad value inside the optional temperatures is the only thing
        // that can make this encoding fail.
        MacSnapshot t;
        t.temperatures = TemperatureSummary{};
        t.temperatures->ssd = bad;
        EXPECT_THROW(toJson(t), json::EncodingError);
    }
}

TEST(SnapshotJson, DecodingIgnoresUnknownKeys) {
    auto s = snapshotFromJson(nlohmann::json::parse(R"({"date":"2025-01-31T08:05:09Z","bogus":1})"));
    MacSnapshot expected;
    expected.date = at(1738310709);
    EXPECT_EQ(s, expected);
}

TEST(SnapshotJson, DecodingRefusesMissingRequiredKeysAndUnknownPressure) {
    // Each text is valid JSON, so the parser accepts it and the refusal comes from
    // snapshotFromJson. The value -1 for memoryUsed must be refused, not wrapped into a huge
    // unsigned number.
    const char* refused[] = {
        R"({})",
        R"({"date":"yesterday"})",
        R"({"date":"2025-01-31T08:05:09Z","cpuGroups":[{"name":"P","count":4}]})",
        R"({"date":"2025-01-31T08:05:09Z","fans":[{"maxRPM":1}]})",
        R"({"date":"2025-01-31T08:05:09Z","battery":{"isCharging":true}})",
        R"({"date":"2025-01-31T08:05:09Z","temperatures":{"cpuAverage":40}})",
        R"({"date":"2025-01-31T08:05:09Z","memoryPressure":"severe"})",
        R"({"date":"2025-01-31T08:05:09Z","memoryUsed":-1})",
        R"({"date":"2025-01-31T08:05:09Z","cpuUsage":"high"})",
        R"([])",
    };
    for (const char* text : refused)
        EXPECT_THROW(snapshotFromJson(nlohmann::json::parse(text)), json::DecodingError) << text;
}

TEST(SnapshotDerived, MemoryAndDiskFractions) {
    MacSnapshot s;
    EXPECT_FALSE(s.memoryFraction());
    s.memoryUsed = 10;
    s.memoryTotal = 0;
    EXPECT_FALSE(s.memoryFraction());
    s.memoryTotal = 5;
    EXPECT_DOUBLE_EQ(*s.memoryFraction(), 1.0);
    s.memoryTotal = 40;
    EXPECT_DOUBLE_EQ(*s.memoryFraction(), 0.25);

    s.diskTotal = 100;
    EXPECT_FALSE(s.diskUsedFraction());
    s.diskFree = 0;
    EXPECT_DOUBLE_EQ(*s.diskUsedFraction(), 1.0);
    s.diskFree = 100;
    EXPECT_DOUBLE_EQ(*s.diskUsedFraction(), 0.0);
    s.diskFree = 250;
    EXPECT_DOUBLE_EQ(*s.diskUsedFraction(), 0.0);
    s.diskTotal = 0;
    EXPECT_FALSE(s.diskUsedFraction());
}

// NaN never equals NaN, so change detection by comparison would see a difference every time a
// record holds one.
TEST(SnapshotEquality, NaNMakesRecordsUnequal) {
    MacSnapshot a, b;
    EXPECT_EQ(a, b);
    a.cpuUsage = std::nan("");
    b.cpuUsage = std::nan("");
    EXPECT_NE(a, b);
}

TEST(Iso8601, ParsesWhatItWritesAndRefusesGarbage) {
    EXPECT_EQ(formatIso8601(at(0)), "1970-01-01T00:00:00Z");
    // Times before 1970 must round down to the earlier second for the date to come out right.
    EXPECT_EQ(formatIso8601(at(-1)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(at(4102444799) + std::chrono::milliseconds(999)), "2099-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(at(-2208988800)), "1900-01-01T00:00:00Z");
    EXPECT_EQ(parseIso8601("2025-03-01T09:41:00Z"), at(1740822060));
    // The offset is subtracted to reach UTC: 10:41 at +01:00 is 09:41Z.
    EXPECT_EQ(parseIso8601("2025-03-01T10:41:00+01:00"), at(1740822060));
    EXPECT_EQ(parseIso8601("2025-03-01T09:41:00.5Z"), at(1740822060) + std::chrono::milliseconds(500));
    // Close to the last moment that a signed 64-bit count of nanoseconds since 1970 can hold, in
    // April 2262. Years 4050 and 0001 below lie outside that range and are refused instead of
    // overflowing.
    EXPECT_EQ(parseIso8601("2262-01-01T00:00:00Z"), at(9214646400));
    for (const char* bad : {"", "2025-03-01", "2025-03-01T09:41:00", "2025-13-01T09:41:00Z", "2025-03-01T09:41:00Zx",
                            "4050-03-01T09:41:00Z", "0001-01-01T00:00:00Z"})
        EXPECT_FALSE(parseIso8601(bad)) << bad;
}

TEST(Iso8601, MillisecondsReadBackExactly) {
    using std::chrono::milliseconds;
    EXPECT_EQ(formatIso8601Milliseconds(at(1798088400) + milliseconds(123)), "2026-12-24T05:00:00.123Z");
    // This is 993 ms before 1970: the second rounds down to 23:59:59 and the remainder is a
    // positive 7 ms.
    EXPECT_EQ(formatIso8601Milliseconds(at(-1) + milliseconds(7)), "1969-12-31T23:59:59.007Z");
    EXPECT_EQ(formatIso8601Milliseconds(at(0)), "1970-01-01T00:00:00.000Z");
    // Decimal fractions that binary ones fall just short of.
    for (int ms : {1, 123, 290, 999}) {
        const auto t = at(1798088400) + milliseconds(ms);
        EXPECT_EQ(parseIso8601(formatIso8601Milliseconds(t)), t) << ms;
    }
    // Nine fraction digits reach whole nanoseconds; the tenth has no effect.
    EXPECT_EQ(parseIso8601("2026-12-24T05:00:00.1234567891Z"), at(1798088400) + std::chrono::nanoseconds(123456789));
}

}  // namespace
}  // namespace kelvora

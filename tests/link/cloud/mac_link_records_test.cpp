/*
 * Checks that a Mac's status, turned into cloud fields, can be read back, and that damaged,
 * foreign or oversized input gives empty values instead of an error. One helper builds the status
 * that statusFields seals under a key, and the result is opened either field by field through
 * CloudField or as a whole through readStatus. The viewer's end time is tested apart from these,
 * since it is a plain date and needs no key. No state passes between the tests: keys are made from
 * fixed bytes.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/cloud/cloud_field.h"
#include "link/cloud/mac_link_records.h"
#include "link/wire/mac_link_crypto.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The model is the only part a caller can vary. The tests compare against the literals set here,
// so a change to one of them has to be repeated in the expectations.
MacLinkCloud::Status status(std::optional<std::string> model) {
    MacLinkCloud::Status s;
    s.macID = "MAC-1";
    s.payload = Bytes{'{', '}'};
    s.intervalSeconds = 300;
    s.updatedAt = TimePoint{} + 1798088400s;
    s.name = "Studio";
    s.model = std::move(model);
    s.lanKey = Bytes(32, 0x11);
    s.alerts = R"([{"rule":"battery","since":"2026-12-24T04:59:00Z","threshold":10,"value":9.0}])";
    return s;
}

TEST(MacLinkRecords, StatusFieldsArePlainOrSealedToTheirPlace) {
    const SymmetricKey key = MacLinkCrypto::makeKey(Bytes(32, 3));
    const json fields = MacLinkRecords::statusFields(status("Mac14,3"), key);
    EXPECT_EQ(fields.at("updatedAt"), json::parse(R"({"date": "2026-12-24T05:00:00.000Z"})"));
    EXPECT_EQ(fields.at("intervalSec"), json::parse(R"({"int": 300})"));
    auto open = [&](const char* field) {
        // The last argument is the place a box was sealed for, such as MacLink/MAC-1/name. It has
        // to match exactly, or the box does not open.
        return CloudField::readEncrypted(fields.at(field), key, std::string("MacLink/MAC-1/") + field);
    };
    EXPECT_EQ(open("name"), CloudValue(std::string("Studio")));
    EXPECT_EQ(open("model"), CloudValue(std::string("Mac14,3")));
    EXPECT_EQ(open("payload"), CloudValue(Bytes{'{', '}'}));
    EXPECT_EQ(open("lanKey"), CloudValue(Bytes(32, 0x11)));
    EXPECT_EQ(open("alerts"), CloudValue(status({}).alerts));
    // Two plain fields and five sealed ones. The macID is no field of its own; it only appears in
    // the sealing place.
    EXPECT_EQ(fields.size(), 7u);
}

TEST(MacLinkRecords, StatusWithoutModelHasNoModelField) {
    const json fields = MacLinkRecords::statusFields(status(std::nullopt), MacLinkCrypto::makeKey(Bytes(32, 3)));
    EXPECT_FALSE(fields.contains("model"));
    EXPECT_EQ(fields.size(), 6u);
}

TEST(MacLinkRecords, ViewerUntilIsADateOrNone) {
    EXPECT_EQ(MacLinkRecords::viewerUntil(R"({"until": {"date": "2026-12-24T05:00:00Z"}})"), TimePoint{} + 1798088400s);
    // Wrong tags, untagged values, a date without a time, a date with a second key beside it, and
    // text that is no JSON object all give none, without throwing.
    for (const std::string text :
         {R"({"until": {"int": 1798088400}})", R"({"until": {"string": "tomorrow"}})", R"({"until": 1798088400})",
          R"({"until": "2026-12-24T05:00:00Z"})", R"({"until": {"date": "2026-12-24"}})", R"({})", R"([])", R"("text")",
          R"(not json)", R"({"until": {"date": "2026-12-24T05:00:00Z", "int": 1}})", ""}) {
        EXPECT_EQ(MacLinkRecords::viewerUntil(text), std::nullopt) << text;
    }
}

TEST(MacLinkRecords, HugeOrDeepFieldsAreNotRead) {
    // The date after the nested brackets is good and the text is only about 200 KB, so it is the
    // depth that makes the result none.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(MacLinkRecords::viewerUntil(R"({"x": )" + deep + R"(, "until": {"date": "2026-12-24T05:00:00Z"}})"),
              std::nullopt);
    // The padding alone is as long as the limit, so the text around it puts the whole over the
    // limit whatever its value is.
    const std::string huge = R"({"pad": {"string": ")" + std::string(MacLinkRecords::maxFieldsBytes, 'a') +
                             R"("}, "until": {"date": "2026-12-24T05:00:00Z"}})";
    EXPECT_EQ(MacLinkRecords::viewerUntil(huge), std::nullopt);
    // A few megabytes within the bound read as usual.
    const std::string large =
        R"({"pad": {"string": ")" + std::string(4u << 20, 'a') + R"("}, "until": {"date": "2026-12-24T05:00:00Z"}})";
    EXPECT_EQ(MacLinkRecords::viewerUntil(large), TimePoint{} + 1798088400s);
}

TEST(MacLinkRecords, ReadStatusOpensWhatStatusFieldsSealed) {
    const SymmetricKey key = MacLinkCrypto::makeKey(Bytes(32, 3));
    for (const auto& model : {std::optional<std::string>("Mac14,3"), std::optional<std::string>()}) {
        // The fields go through dump(), so the round trip covers the JSON text and not just the
        // object in memory.
        const auto reading =
            MacLinkRecords::readStatus(MacLinkRecords::statusFields(status(model), key).dump(), "MAC-1", key);
        EXPECT_EQ(reading.updatedAt, TimePoint{} + 1798088400s);
        EXPECT_EQ(reading.intervalSeconds, 300);
        EXPECT_EQ(reading.name, "Studio");
        EXPECT_EQ(reading.model, model);
        EXPECT_EQ(reading.payload, (Bytes{'{', '}'}));
        EXPECT_EQ(reading.lanKey, Bytes(32, 0x11));
        EXPECT_EQ(reading.alerts, status({}).alerts);
        EXPECT_TRUE(reading.unreadable.empty());
    }
    // A computer from before the alerts sends none: nothing is missing.
    json older = MacLinkRecords::statusFields(status({}), key);
    older.erase("alerts");
    const auto reading = MacLinkRecords::readStatus(older.dump(), "MAC-1", key);
    EXPECT_EQ(reading.alerts, std::nullopt);
    EXPECT_TRUE(reading.unreadable.empty());
    EXPECT_EQ(MacLinkRecords::viewerUntil(MacLinkRecords::viewerFields(TimePoint{} + 1798088400s).dump()),
              TimePoint{} + 1798088400s);
}

// Each broken field is none and named; the others still read.
TEST(MacLinkRecords, ReadStatusNamesTheFieldsItCannotRead) {
    const SymmetricKey key = MacLinkCrypto::makeKey(Bytes(32, 3));
    const json good = MacLinkRecords::statusFields(status("Mac14,3"), key);
    // Each case damages one copy of good fields and lists the names readStatus must then report.
    const struct {
        const char* name;
        std::function<void(json&)> breakIt;
        std::vector<std::string> unreadable;
    } cases[] = {
        {"a box moved to another field", [](json& f) { f["name"] = f["model"]; }, {"name"}},
        {"an int where a date belongs",
         [](json& f) {
             // The doubled braces build the object {"int": 5}, not an array.
             f["updatedAt"] = {{"int", 5}};
         },
         {"updatedAt"}},
        {"a plain value where a box belongs",
         [](json& f) {
             f["lanKey"] = {{"bytes", "AAAA"}};
         },
         {"lanKey"}},
        {"a box that is not base64", [](json& f) { f["payload"]["encrypted"]["box"] = "%%"; }, {"payload"}},
        {"a sealed string read as bytes",
         [&](json& f) { f["payload"] = CloudField::encrypted(std::string("x"), key, "MacLink/MAC-1/payload"); },
         {"payload"}},
        {"fields that are no object", [](json& f) { f = json::array(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json fields = good;
        c.breakIt(fields);
        const auto reading = MacLinkRecords::readStatus(fields.dump(), "MAC-1", key);
        EXPECT_EQ(reading.unreadable, c.unreadable);
        // Input that is no object has no fields to name, so the list stays empty although nothing
        // was read.
        if (!fields.is_object()) {
            EXPECT_FALSE(reading.updatedAt || reading.name || reading.lanKey);
        } else {
            EXPECT_EQ(reading.intervalSeconds, 300);  // untouched in every case
        }
    }
    // Under another key, or another record's name, nothing sealed opens.
    const auto otherKey = MacLinkRecords::readStatus(good.dump(), "MAC-1", MacLinkCrypto::makeKey(Bytes(32, 4)));
    const auto otherRecord = MacLinkRecords::readStatus(good.dump(), "MAC-2", key);
    for (const auto& reading : {otherKey, otherRecord}) {
        // The vectors are compared in order, so this also fixes the order in which names are
        // reported. The date is not sealed and still reads with the wrong key.
        EXPECT_EQ(reading.unreadable, (std::vector<std::string>{"name", "model", "payload", "lanKey", "alerts"}));
        EXPECT_EQ(reading.updatedAt, TimePoint{} + 1798088400s);
    }
}

}  // namespace
}  // namespace kelvora

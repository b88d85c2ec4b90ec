/*
 * Seals a link status into cloud record fields and opens them again, then reads the viewer's
 * "until" date out of record text. The sealed fields are opened with the key that sealed them and
 * the place they belong to. The reading tests expect a time for one well-formed shape and none for
 * everything else.
 */
#include <string>

#include <gtest/gtest.h>

#include "link/cloud_field.h"
#include "link/mac_link_crypto.h"
#include "link/mac_link_records.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

MacLinkCloud::Status status(std::optional<std::string> model) {
    MacLinkCloud::Status s;
    s.macID = "MAC-1";
    s.payload = Bytes{'{', '}'};
    s.intervalSeconds = 300;
    // 20,811 days and 5 hours after the epoch, which is the 2026-12-24T05:00:00.000Z expected of
    // the updatedAt field.
    s.updatedAt = TimePoint{} + 1798088400s;
    s.name = "Studio";
    s.model = std::move(model);
    s.lanKey = Bytes(32, 0x11);
    return s;
}

TEST(MacLinkRecords, StatusFieldsArePlainOrSealedToTheirPlace) {
    const SymmetricKey key = MacLinkCrypto::makeKey(Bytes(32, 3));
    const json fields = MacLinkRecords::statusFields(status("Mac14,3"), key);
    EXPECT_EQ(fields.at("updatedAt"), json::parse(R"({"date": "2026-12-24T05:00:00.000Z"})"));
    EXPECT_EQ(fields.at("intervalSec"), json::parse(R"({"int": 300})"));
    auto open = [&](const char* field) {
        // The place holds the macID set in status(), as in "MacLink/MAC-1/name", so changing the
        // ID there means changing it here.
        return CloudField::readEncrypted(fields.at(field), key, std::string("MacLink/MAC-1/") + field);
    };
    EXPECT_EQ(open("name"), CloudValue(std::string("Studio")));
    EXPECT_EQ(open("model"), CloudValue(std::string("Mac14,3")));
    EXPECT_EQ(open("payload"), CloudValue(Bytes{'{', '}'}));
    EXPECT_EQ(open("lanKey"), CloudValue(Bytes(32, 0x11)));
    EXPECT_EQ(fields.size(), 6u);
}

TEST(MacLinkRecords, StatusWithoutModelHasNoModelField) {
    const json fields = MacLinkRecords::statusFields(status(std::nullopt), MacLinkCrypto::makeKey(Bytes(32, 3)));
    EXPECT_FALSE(fields.contains("model"));
    EXPECT_EQ(fields.size(), 5u);
}

TEST(MacLinkRecords, ViewerUntilIsADateOrNone) {
    EXPECT_EQ(MacLinkRecords::viewerUntil(R"({"until": {"date": "2026-12-24T05:00:00Z"}})"), TimePoint{} + 1798088400s);
    // Wrong or missing type tags, a date without a time, two tags in one value, roots that are no
    // object and text that is no JSON must all give none.
    for (const std::string text :
         {R"({"until": {"int": 1798088400}})", R"({"until": {"string": "tomorrow"}})", R"({"until": 1798088400})",
          R"({"until": "2026-12-24T05:00:00Z"})", R"({"until": {"date": "2026-12-24"}})", R"({})", R"([])", R"("text")",
          R"(not json)", R"({"until": {"date": "2026-12-24T05:00:00Z", "int": 1}})", ""}) {
        EXPECT_EQ(MacLinkRecords::viewerUntil(text), std::nullopt) << text;
    }
}

TEST(MacLinkRecords, HugeOrDeepFieldsAreNotRead) {
    // The nesting is balanced and a good date follows it, so none here means the depth alone had
    // the text refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(MacLinkRecords::viewerUntil(R"({"x": )" + deep + R"(, "until": {"date": "2026-12-24T05:00:00Z"}})"),
              std::nullopt);
    // The padding alone reaches the limit, so the JSON around it takes the text past it.
    const std::string huge = R"({"pad": {"string": ")" + std::string(MacLinkRecords::maxFieldsBytes, 'a') +
                             R"("}, "until": {"date": "2026-12-24T05:00:00Z"}})";
    EXPECT_EQ(MacLinkRecords::viewerUntil(huge), std::nullopt);
    // A few megabytes within the bound read as usual.
    const std::string large =
        R"({"pad": {"string": ")" + std::string(4u << 20, 'a') + R"("}, "until": {"date": "2026-12-24T05:00:00Z"}})";
    EXPECT_EQ(MacLinkRecords::viewerUntil(large), TimePoint{} + 1798088400s);
}

}  // namespace
}  // namespace kelvora

/*
 * Checks the JSON form of cloud values, both plain and encrypted. A plain field is an object with
 * one member named after the type. An encrypted field shows the type and holds a base64 box with
 * the value's text, sealed under a key and tied to a place made of three names. Reading a field
 * that does not fit gives no value instead of throwing, so most tests pair a round trip with
 * inputs that differ in one respect.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "link/cloud/cloud_field.h"
#include "link/wire/mac_link_crypto.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The milliseconds matter: a form that kept whole seconds only would not read back as equal.
TimePoint christmasMorning() { return TimePoint{} + 1798088400s + 123ms; }  // 2026-12-24T05:00:00.123Z

// The fill byte picks the key, so testKey(8) is a valid key that differs from the default one.
SymmetricKey testKey(uint8_t fill = 7) { return MacLinkCrypto::makeKey(Bytes(32, fill)); }

TEST(CloudField, PlainFieldsHaveTheSharedShape) {
    EXPECT_EQ(CloudField::plain(christmasMorning()), json::parse(R"({"date": "2026-12-24T05:00:00.123Z"})"));
    EXPECT_EQ(CloudField::plain(int64_t{300}), json::parse(R"({"int": 300})"));
    EXPECT_EQ(CloudField::plain(std::string("Mac ミニ")), json::parse(R"({"string": "Mac ミニ"})"));
    // The bytes 0, 1, 2 become AAEC and 0xff becomes /w==, which fixes both the padding and the
    // alphabet with the slash.
    EXPECT_EQ(CloudField::plain(Bytes{0, 1, 2, 0xff}), json::parse(R"({"bytes": "AAEC/w=="})"));
}

TEST(CloudField, PlainFieldsReadBackAndDatesAcceptAnyOffset) {
    for (const CloudValue& value : {CloudValue(christmasMorning()), CloudValue(int64_t{-5}),
                                    CloudValue(std::string("x")), CloudValue(Bytes{9, 8})}) {
        EXPECT_EQ(CloudField::readPlain(CloudField::plain(value)), value);
    }
    // 14:00 at nine hours ahead of UTC is 05:00 UTC, the same instant.
    EXPECT_EQ(CloudField::readPlain(json::parse(R"({"date": "2026-12-24T14:00:00.123+09:00"})")),
              CloudValue(christmasMorning()));
}

TEST(CloudField, FieldsOfAnotherShapeAreNoValue) {
    // Among these are an object with two types, an integer of 2^64 - 1 that int64_t cannot hold,
    // base64 without its padding and an unknown type name.
    for (const char* text :
         {R"(300)", R"("2026-12-24T05:00:00Z")", R"(null)", R"([{"int": 1}])", R"({})", R"({"int": 1, "string": "a"})",
          R"({"int": "1"})", R"({"int": 1.5})", R"({"int": 18446744073709551615})", R"({"date": 1798088400})",
          R"({"date": "yesterday"})", R"({"string": 5})", R"({"bytes": "not base64!"})", R"({"bytes": "AAE"})",
          R"({"float": 1.0})"}) {
        EXPECT_EQ(CloudField::readPlain(json::parse(text)), std::nullopt) << text;
    }
}

TEST(CloudField, EncryptedFieldsOpenOnlyWithTheirKeyAndPlace) {
    const std::string place = CloudField::place("MacLink", "MAC-1", "name");
    EXPECT_EQ(place, "MacLink/MAC-1/name");
    for (const CloudValue& value : {CloudValue(christmasMorning()), CloudValue(int64_t{42}),
                                    CloudValue(std::string("Mac mini")), CloudValue(Bytes(32, 0xaa))}) {
        const json field = CloudField::encrypted(value, testKey(), place);
        ASSERT_TRUE(field.contains("encrypted")) << field;
        EXPECT_EQ(CloudField::readEncrypted(field, testKey(), place), value) << field;
        // The wrong key fails, and so does the right key with another field or another record. The
        // place is authenticated along with the box, so a field copied elsewhere does not open.
        EXPECT_EQ(CloudField::readEncrypted(field, testKey(8), place), std::nullopt);
        EXPECT_EQ(CloudField::readEncrypted(field, testKey(), "MacLink/MAC-1/model"), std::nullopt);
        EXPECT_EQ(CloudField::readEncrypted(field, testKey(), "MacLink/MAC-2/name"), std::nullopt);
        // Nothing of the plaintext is in the clear.
        EXPECT_EQ(CloudField::readPlain(field), std::nullopt);
    }
}

TEST(CloudField, EncryptedFieldHoldsTypeAndBoxOfTheContract) {
    const json field = CloudField::encrypted(int64_t{300}, testKey(), "Z/R/F");
    const auto& content = field.at("encrypted");
    EXPECT_EQ(content.at("type"), "int");
    const auto box = CloudField::fromBase64(content.at("box").get<std::string>());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), 12u + 3u + 16u);  // nonce, "300", tag
    // Opening the box directly shows that the plaintext is the number's decimal text and that the
    // place is the additional data.
    EXPECT_EQ(MacLinkCrypto::open(*box, testKey(), byteView("Z/R/F")), (Bytes{'3', '0', '0'}));
}

TEST(CloudField, EncryptedFieldsThatDoNotOpenOrHoldBadTextAreNoValue) {
    const std::string place = "Z/R/F";
    // Seals any text under the right key and place, so the cases below get past opening and test
    // how the type and text are read.
    auto sealedAs = [&](const char* type, std::string_view plaintext) {
        const Bytes box = MacLinkCrypto::seal(byteView(plaintext), testKey(), byteView(place));
        return json{{"encrypted", {{"type", type}, {"box", CloudField::base64(box)}}}};
    };
    EXPECT_EQ(CloudField::readEncrypted(sealedAs("int", "12a"), testKey(), place), std::nullopt);
    EXPECT_EQ(CloudField::readEncrypted(sealedAs("int", ""), testKey(), place), std::nullopt);
    EXPECT_EQ(CloudField::readEncrypted(sealedAs("date", "soon"), testKey(), place), std::nullopt);
    EXPECT_EQ(CloudField::readEncrypted(sealedAs("float", "1.5"), testKey(), place), std::nullopt);
    // This one reads back, which shows that the helper builds valid fields and that the refusals
    // above come from their type or text.
    EXPECT_EQ(CloudField::readEncrypted(sealedAs("int", "-7"), testKey(), place), CloudValue(int64_t{-7}));
    // AAAA decodes to three bytes, too few for the nonce and tag of a box. The last case is a
    // plain field, which the encrypted reader does not accept.
    for (const char* text : {R"({"encrypted": {"type": "int"}})", R"({"encrypted": {"type": "int", "box": 5}})",
                             R"({"encrypted": {"type": "int", "box": "AAAA"}})", R"({"encrypted": "AAAA"})",
                             R"({"encrypted": {"type": 1, "box": "AAAA"}})", R"({"int": 5})"}) {
        EXPECT_EQ(CloudField::readEncrypted(json::parse(text), testKey(), place), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace kelvora

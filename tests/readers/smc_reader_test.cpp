/*
 * Runs a key reader against a simulated SMC whose keys, refusals and failures the tests set up and
 * then change between reads. Reading a value takes the key's type and size first, which are kept
 * once obtained, then its bytes, which are decoded by type; a failure on the way gives an empty
 * optional. Temperature reads also walk the key table once, as long as the key count says, and
 * reuse the list found. The simulator counts requests, which is how the tests tell a cached answer
 * from a fresh one.
 */
#include <gtest/gtest.h>

#include "readers/smc_reader.h"
#include "support/simulated_smc.h"

namespace kelvora {
namespace {

using testing::fltBytes;
using testing::SimulatedSMC;
using testing::sp78Bytes;
using testing::ui32Bytes;
using testing::ui8Bytes;

// Members are destroyed in reverse order, so the reader goes first and closes its connection while
// the simulator it was created on still exists. Keep smc declared before reader_.
class SMCReaderTest : public ::testing::Test {
protected:
    // Creates the reader on first use and returns the same one afterwards, so whatever it caches
    // carries over between reads in one test. The result of create is dereferenced unchecked, so
    // the open must not be refused before the first call.
    SMCReader& reader() {
        if (!reader_) reader_ = SMCReader::create(smc);
        return *reader_;
    }

    SimulatedSMC smc;
    std::unique_ptr<SMCReader> reader_;
};

TEST_F(SMCReaderTest, CreationFailsWhenTheOpenIsRefusedAndTheReaderClosesItsConnection) {
    smc.refusesOpen = true;
    EXPECT_EQ(SMCReader::create(smc), nullptr);
    smc.refusesOpen = false;
    {
        // The inner scope ends the reader's life, which is what brings the connection count from 1
        // back to 0.
        auto r = SMCReader::create(smc);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(smc.openConnections, 1);
    }
    EXPECT_EQ(smc.openConnections, 0);
}

struct DecodeCase {
    const char* type;
    std::vector<uint8_t> bytes;
    std::optional<double> value;
};

TEST_F(SMCReaderTest, DecodesEveryTypeOfTheTable) {
    // In the sp and fp types the last hex digit is the number of fraction bits: sp78 0xFF80 is
    // -128 / 256 = -0.5, fpe2 0x1F40 is 8000 / 4 = 2000. Integers are big-endian, but flt is
    // little-endian, so 00 00 28 42 is 0x42280000, or 42.
    const DecodeCase cases[] = {
        {"sp78", {0xFF, 0x80}, -0.5},
        {"sp78", {0x34, 0x80}, 52.5},
        {"sp78", {0x34}, std::nullopt},
        {"fpe2", {0x1F, 0x40}, 2000.0},
        {"sp87", {0x01, 0x00}, 2.0},
        {"sp4b", {0x08, 0x00}, 1.0},
        {"fpFF", {0x80, 0x00}, 1.0},           // uppercase hex digit, unsigned
        {"fpxg", {0x1F, 0x40}, std::nullopt},  // fourth character not hexadecimal
        {"sx78", {0x34, 0x80}, std::nullopt},
        {"sp7", {0x34, 0x80}, std::nullopt},  // not four characters
        {"ui8 ", {0xFE}, 254.0},
        {"ui8 ", {}, std::nullopt},
        {"ui16", {0x01, 0x00}, 256.0},
        {"ui16", {0x01}, std::nullopt},
        {"ui32", {0x00, 0x01, 0x00, 0x02}, 65538.0},
        {"ui32", {0x00, 0x01, 0x00}, std::nullopt},
        {"si8 ", {0xFF}, -1.0},
        {"si16", {0xFF, 0xFE}, -2.0},
        {"flt ", {0x00, 0x00, 0x28, 0x42}, 42.0},
        {"flt ", {0x00, 0x00, 0xC0, 0x7F}, std::nullopt},  // NaN
        {"flt ", {0x00, 0x00, 0x80, 0x7F}, std::nullopt},  // infinity
        {"flt ", {0x00, 0x00, 0x28}, std::nullopt},
        {"ch8*", {0x41, 0x42}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own key, K100, K101 and so on. Key info is cached, so a reused key
        // would be decoded with the type of an earlier case.
        std::string key = "K";
        key += std::to_string(100 + n++);
        smc.addKey(key, c.type, c.bytes);
        EXPECT_EQ(reader().readValue(key), c.value) << c.type;
    }
}

TEST_F(SMCReaderTest, ReadValueDecodesAndCachesKeyInfo) {
    smc.addKey("TC0P", "sp78", sp78Bytes(52.5));
    EXPECT_EQ(reader().readValue("TC0P"), 52.5);
    EXPECT_EQ(reader().readValue("TC0P"), 52.5);
    EXPECT_EQ(smc.infoRequests["TC0P"], 1);
    EXPECT_EQ(smc.valueReads["TC0P"], 2);
}

TEST_F(SMCReaderTest, FailedKeyInfoIsAskedAgain) {
    auto& key = smc.addKey("TC0P", "sp78", sp78Bytes(40));
    key.size = 0;  // size 0 makes the key absent
    EXPECT_EQ(reader().readValue("TC0P"), std::nullopt);
    EXPECT_EQ(reader().readValue("XXXX"), std::nullopt);
    smc.find("TC0P")->size = 2;
    EXPECT_EQ(reader().readValue("TC0P"), 40);
    // One failed request and one successful one: a failure is not cached, unlike the info of a key
    // that was found.
    EXPECT_EQ(smc.infoRequests["TC0P"], 2);
}

TEST_F(SMCReaderTest, ExchangeFailuresAndResultCodesGiveNoValue) {
    smc.addKey("TC0P", "sp78", sp78Bytes(40)).readable = false;
    EXPECT_EQ(reader().readValue("TC0P"), std::nullopt);
    // Made readable again so that the next missing value can only come from the failing exchange.
    smc.find("TC0P")->readable = true;
    smc.exchangeFails = true;
    EXPECT_EQ(reader().readValue("TC0P"), std::nullopt);
}

TEST_F(SMCReaderTest, LongValuesDecodeFromTheirFirst32Bytes) {
    // A ui16 needs just its first two bytes, 0x01 0x00 = 256, so the excess length must not make
    // the read fail.
    std::vector<uint8_t> bytes(40, 0);
    bytes[0] = 0x01;
    smc.addKey("LONG", "ui16", bytes);
    EXPECT_EQ(reader().readValue("LONG"), 256);
}

TEST_F(SMCReaderTest, EnumerationKeepsOnlyTKeysOfTemperatureTypesOnce) {
    smc.addKey("TC0P", "sp78", sp78Bytes(50));
    smc.addKey("FNum", "ui8 ", ui8Bytes(0));
    smc.addKey("TG0D", "flt ", fltBytes(60));
    smc.addKey("TB0T", "ui16", {0, 30});  // a T key of another type
    smc.addKey("Tp01", "flt ", fltBytes(0));
    smc.addKey("TA0P", "sp78", sp78Bytes(30));
    smc.addKeyCount();

    auto all = reader().readAllTemperatures();
    EXPECT_EQ(all, (std::vector<SensorReading>{{"TC0P", 50, TempSource::smc},
                                               {"TG0D", 60, TempSource::smc},
                                               {"Tp01", 0, TempSource::smc},  // no range check here
                                               {"TA0P", 30, TempSource::smc}}));
    EXPECT_EQ(smc.infoRequests.count("FNum"), 0u);  // names not starting with T are not looked up
    // Six keys plus the key count itself make seven steps. The later reads must not add to this,
    // since the list of temperature keys is kept.
    const int walks = smc.commands[8];
    EXPECT_EQ(walks, 7);
    reader().readTemperatures(false, false);
    reader().readAllTemperatures();
    EXPECT_EQ(smc.commands[8], walks);
}

TEST_F(SMCReaderTest, UnreadableKeyCountMeansNoTemperaturesForGood) {
    smc.addKey("TC0P", "sp78", sp78Bytes(50));
    EXPECT_TRUE(reader().readAllTemperatures().empty());
    // Adding the count now changes nothing: the reader keeps the empty result of its first
    // attempt, whereas failed key info is asked for again.
    smc.addKeyCount();
    EXPECT_TRUE(reader().readAllTemperatures().empty());
    EXPECT_EQ(smc.commands[8], 0);
}

TEST_F(SMCReaderTest, ImpossibleKeyCountWalksNothing) {
    smc.addKey("TC0P", "sp78", sp78Bytes(50));
    // A count that decodes to -3 must not be turned into a loop bound, so no step of the walk is
    // made.
    smc.addKey("#KEY", "flt ", fltBytes(-3));
    EXPECT_TRUE(reader().readAllTemperatures().empty());
    EXPECT_EQ(smc.commands[8], 0);
}

TEST_F(SMCReaderTest, OrdinaryReadsSelectCPUThenGPUKeys) {
    smc.addKey("TC0P", "sp78", sp78Bytes(50));
    smc.addKey("TG0D", "sp78", sp78Bytes(60));
    smc.addKey("Te05", "flt ", fltBytes(55));
    smc.addKey("TB0T", "sp78", sp78Bytes(30));
    smc.addKey("TC1P", "sp78", sp78Bytes(0)).readable = false;  // unreadable keys are left out
    smc.addKeyCount();

    auto names = [](const std::vector<SensorReading>& readings) {
        std::vector<std::string> out;
        for (const auto& r : readings) out.push_back(r.name);
        return out;
    };
    // The first flag asks for every group, the second adds gpu to cpu. Unwanted keys are not read
    // at all, and the results keep the order of the key table, so TG0D comes before Te05.
    EXPECT_EQ(names(reader().readTemperatures(false, false)), (std::vector<std::string>{"TC0P", "Te05"}));
    EXPECT_EQ(smc.valueReads.count("TG0D"), 0u);
    EXPECT_EQ(smc.valueReads.count("TB0T"), 0u);
    EXPECT_EQ(names(reader().readTemperatures(false, true)), (std::vector<std::string>{"TC0P", "TG0D", "Te05"}));
    EXPECT_EQ(names(reader().readTemperatures(true, false)),
              (std::vector<std::string>{"TC0P", "TG0D", "Te05", "TB0T"}));
}

TEST_F(SMCReaderTest, FansFollowFNum) {
    smc.addKey("FNum", "ui8 ", ui8Bytes(2));
    smc.addKey("F0Ac", "flt ", fltBytes(1200));
    smc.addKey("F0Mx", "flt ", fltBytes(5000));
    smc.addKey("F1Mx", "flt ", fltBytes(4000));  // F1Ac unreadable
    auto fans = reader().readFans();
    // The count is what FNum says, even though fan 1 is missing from the list. A fan needs its
    // actual speed to be listed; without a maximum it stays, with that field empty.
    EXPECT_EQ(fans.count, 2);
    EXPECT_EQ(fans.fans, (std::vector<FanReading>{{1200, 5000}}));

    smc.find("F0Mx")->readable = false;
    EXPECT_EQ(reader().readFans().fans, (std::vector<FanReading>{{1200, std::nullopt}}));
}

TEST_F(SMCReaderTest, UnreadableOrImpossibleFNumGivesNoFans) {
    auto fans = reader().readFans();
    EXPECT_EQ(fans.count, 0);
    EXPECT_TRUE(fans.fans.empty());
    // A negative count gives no fans even though F0Ac can be read.
    smc.addKey("FNum", "flt ", fltBytes(-1));
    smc.addKey("F0Ac", "flt ", fltBytes(1200));
    EXPECT_EQ(reader().readFans().count, 0);
    smc.find("FNum")->bytes = fltBytes(1.9f);  // truncated to a whole count
    EXPECT_EQ(reader().readFans().count, 1);
}

TEST_F(SMCReaderTest, PowerIsReportedBelow1000Watts) {
    struct Case {
        float watts;
        std::optional<double> expected;
    };
    // The limit itself is excluded and zero is a valid reading. The expected 999.9f is widened
    // from float because the double 999.9 is a slightly different number.
    const Case cases[] = {{999.9f, static_cast<double>(999.9f)}, {0, 0.0}, {1000, std::nullopt}, {-1, std::nullopt}};
    auto& key = smc.addKey("PSTR", "flt ", {});
    for (const auto& c : cases) {
        key.bytes = fltBytes(c.watts);
        // The key was added without bytes, so its size is set along with them; a size of 0 would
        // make it absent.
        key.size = 4;
        EXPECT_EQ(reader().readPower(), c.expected) << c.watts;
    }
    key.bytes = {0x00, 0x00, 0xC0, 0x7F};  // NaN
    EXPECT_EQ(reader().readPower(), std::nullopt);
}

TEST_F(SMCReaderTest, ShortValuesGiveNone) {
    // One byte where sp78 needs two, and below three where flt needs four: a partial value is not
    // padded out.
    smc.addKey("TC0P", "sp78", {0x34});
    smc.addKey("PSTR", "flt ", {0x00, 0x00, 0x28});
    EXPECT_EQ(reader().readValue("TC0P"), std::nullopt);
    EXPECT_EQ(reader().readPower(), std::nullopt);
}

}  // namespace
}  // namespace kelvora

#include <gtest/gtest.h>

#include "platform/four_char_code.h"

namespace kelvora::platform {
namespace {

TEST(FourCharCode, PacksFirstByteHighestAndBack) {
    EXPECT_EQ(fourCharCode("TC0P"), 0x54433050u);
    EXPECT_EQ(fourCharCode("TC0PX"), 0x54433050u);
    EXPECT_EQ(fourCharCode("ui8"), 0x756938u);  // no padding
    EXPECT_EQ(fourCharCode(""), 0u);
    EXPECT_EQ(fourCharString(0x54433050u), "TC0P");
    EXPECT_EQ(fourCharString(fourCharCode("flt ")), "flt ");
    EXPECT_EQ(fourCharString(0x54FF3050u),
              "T\xEF\xBF\xBD"
              "0P");  // invalid byte replaced
    EXPECT_EQ(fourCharString(0xC3A93050u),
              "\xC3\xA9"
              "0P");  // valid UTF-8 kept
    EXPECT_EQ(fourCharString(0xE2824150u),
              "\xEF\xBF\xBD"
              "AP");  // one for a sequence that breaks off
}

}  // namespace
}  // namespace kelvora::platform

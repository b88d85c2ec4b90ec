/*
 * Checks the phone line's wording against a table of account states and upload times. The current
 * time is passed in, so every age is exact and no clock is read.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "ui/popover/phone_status_text.h"

namespace kelvora {
namespace {

using Account = LinkState::Account;
using namespace std::chrono_literals;

const TimePoint now = fromSecondsSince1970(1'750'000'000);

struct Case {
    Account account;
    std::optional<TimePoint> lastUpload;
    const char* text;
};

TEST(PhoneStatusText, FollowsTheAccountThenTheLastUpload) {
    // A restricted account wins even over an upload made now. Ages are cut to whole minutes: 59999
    // ms is still "just now", 12 min 30 s gives 12, and 3 h stays 180 minutes. A future upload
    // counts as just now.
    const Case cases[] = {
        {Account::restricted, now, "iPhone：送信できません"},
        {Account::unavailable, std::nullopt, "iPhone：送信できません"},
        {Account::signedOut, now - 5min, "iPhone：iCloud にサインインしていません"},
        {Account::unknown, std::nullopt, "iPhone：まだ送っていません"},
        {Account::available, std::nullopt, "iPhone：まだ送っていません"},
        {Account::available, now - 59s, "iPhone：いま送信しました"},
        {Account::available, now - 59999ms, "iPhone：いま送信しました"},
        {Account::unknown, now + 10min, "iPhone：いま送信しました"},
        {Account::available, now - 60s, "iPhone：1分前に送信"},
        {Account::available, now - 12min - 30s, "iPhone：12分前に送信"},
        {Account::unknown, now - 3h, "iPhone：180分前に送信"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phoneStatusText(c.account, c.lastUpload, now), c.text) << c.text;
    }
}

}  // namespace
}  // namespace kelvora

/*
 * Checks two mappings, from a database failure to a numeric cloud error code, and from an error to
 * the Japanese text shown to the user. Read together they follow a failure all the way: SQLSTATE
 * 53100 becomes code 25, whose text says that iCloud is short of space.
 */
#include <string>

#include <gtest/gtest.h>

#include "link/cloud/cloud_error_code.h"

namespace kelvora {
namespace {

using platform::DatabaseFailure;

struct Row {
    DatabaseFailure::Kind kind;
    const char* sqlState;
    int code;
};

TEST(CloudErrorCode, EveryRowOfTheTable) {
    using Kind = DatabaseFailure::Kind;
    // Server failures with an empty or unlisted state, such as XX000, end up at 1, the code that
    // other failures get too.
    const Row rows[] = {
        {Kind::hostNotFound, "", 3}, {Kind::network, "", 4},      {Kind::server, "57P01", 6},
        {Kind::server, "57P03", 6},  {Kind::server, "53300", 7},  {Kind::server, "40001", 23},
        {Kind::server, "40P01", 23}, {Kind::server, "55P03", 23}, {Kind::server, "28P01", 9},
        {Kind::server, "28000", 9},  {Kind::server, "3F000", 5},  {Kind::server, "42P01", 5},
        {Kind::server, "42501", 10}, {Kind::server, "53100", 25}, {Kind::server, "23503", 26},
        {Kind::server, "23505", 1},  {Kind::server, "", 1},       {Kind::server, "XX000", 1},
        {Kind::other, "", 1},
    };
    for (const Row& row : rows) {
        const DatabaseFailure failure(row.kind, row.sqlState, "what the server said");
        EXPECT_EQ(CloudErrorCode::of(failure), row.code) << row.sqlState;
        const CloudServiceError error = CloudErrorCode::error(failure);
        EXPECT_EQ(error.code(), row.code);
        EXPECT_STREQ(error.what(), "what the server said");
    }
}

TEST(MacLinkCloudMessage, EachErrorHasTheUsersText) {
    // Generic, so that the exception pointer holds the argument's own type and nothing is sliced
    // off.
    auto message = [](auto error) { return MacLinkCloud::message(std::make_exception_ptr(error)); };
    using Code = MacLinkCloudError::Code;
    EXPECT_EQ(message(MacLinkCloudError(Code::notSignedIn)), "iCloud にサインインしていません");
    EXPECT_EQ(message(MacLinkCloudError(Code::restricted)), "iCloud の利用が制限されています");
    EXPECT_EQ(message(MacLinkCloudError(Code::unavailable)), "iCloud を利用できません");
    const std::string network = "ネットワークにつながっていません。あとでもう一度お試しください";
    // Code 23, which stands for deadlocks and lock conflicts above, shares the network text
    // because trying again later helps in both cases.
    for (int code : {3, 4, 6, 7, 23}) EXPECT_EQ(message(CloudServiceError(code, "")), network) << code;
    for (int code : {5, 8, 10}) EXPECT_EQ(message(CloudServiceError(code, "")), "この版では iCloud を使えません");
    EXPECT_EQ(message(CloudServiceError(9, "")), "iCloud にサインインしていません");
    EXPECT_EQ(message(CloudServiceError(25, "")), "iCloud の空き容量が足りません");
    // Zero and negative codes get the general text too.
    for (int code : {1, 2, 11, 26, 0, -1}) {
        EXPECT_EQ(message(CloudServiceError(code, "")), "iCloud とのやりとりに失敗しました") << code;
    }
    EXPECT_EQ(message(std::runtime_error("payload could not be encoded")), "iCloud とのやりとりに失敗しました");
    // A thrown int is no std::exception, yet it must still give a text.
    EXPECT_EQ(message(42), "iCloud とのやりとりに失敗しました");
}

}  // namespace
}  // namespace kelvora

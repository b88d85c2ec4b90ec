#pragma once

#include "link/cloud/mac_link_cloud.h"
#include "platform/database_connection.h"

namespace kelvora {

// The one table from what the database reported to CloudKit's error codes,
// which the uploader and the user's messages go by.
struct CloudErrorCode {
    CloudErrorCode() = delete;

    static constexpr int internalError = 1;
    static constexpr int networkUnavailable = 3;
    static constexpr int networkFailure = 4;
    static constexpr int badContainer = 5;
    static constexpr int serviceUnavailable = 6;
    static constexpr int requestRateLimited = 7;
    static constexpr int notAuthenticated = 9;
    static constexpr int permissionFailure = 10;
    static constexpr int unknownItem = 11;
    static constexpr int zoneBusy = 23;
    static constexpr int quotaExceeded = 25;
    static constexpr int zoneNotFound = 26;

    static int of(const platform::DatabaseFailure& failure);
    static CloudServiceError error(const platform::DatabaseFailure& failure);
};

}  // namespace kelvora

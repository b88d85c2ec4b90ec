#include "link/cloud/cloud_error_code.h"

#include <string_view>

namespace kelvora {

namespace {

struct ServerCondition {
    std::string_view sqlState;
    int code;
};

constexpr ServerCondition serverConditions[] = {
    {"57P01", CloudErrorCode::serviceUnavailable},  // admin shutdown
    {"57P03", CloudErrorCode::serviceUnavailable},  // cannot connect now (starting, shutting down)
    {"53300", CloudErrorCode::requestRateLimited},  // too many connections, also the role's limit
    {"40001", CloudErrorCode::zoneBusy},            // serialization failure
    {"40P01", CloudErrorCode::zoneBusy},            // deadlock
    {"55P03", CloudErrorCode::zoneBusy},            // lock not available
    {"28P01", CloudErrorCode::notAuthenticated},    // wrong password
    {"28000", CloudErrorCode::notAuthenticated},    // no such role, or refused by the server's rules
    {"3F000", CloudErrorCode::badContainer},        // no schema
    {"42P01", CloudErrorCode::badContainer},        // no table
    {"42501", CloudErrorCode::permissionFailure},
    {"53100", CloudErrorCode::quotaExceeded},  // disk full, also the account's quota
    {"23503", CloudErrorCode::zoneNotFound},   // foreign key: a record or subscription outside any zone
};

}  // namespace

int CloudErrorCode::of(const platform::DatabaseFailure& failure) {
    switch (failure.kind()) {
        case platform::DatabaseFailure::Kind::hostNotFound: return networkUnavailable;
        case platform::DatabaseFailure::Kind::network: return networkFailure;
        case platform::DatabaseFailure::Kind::other: return internalError;
        case platform::DatabaseFailure::Kind::server: break;
    }
    for (const auto& condition : serverConditions) {
        if (condition.sqlState == failure.sqlState()) return condition.code;
    }
    return internalError;
}

CloudServiceError CloudErrorCode::error(const platform::DatabaseFailure& failure) {
    return CloudServiceError(of(failure), failure.what());
}

}  // namespace kelvora

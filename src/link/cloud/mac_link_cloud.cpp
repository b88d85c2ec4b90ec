/*
 * Chooses the text a user reads for a failed cloud operation and builds the two exception types
 * that carry the reason. The choice goes by exception type first and then by numeric or enum code;
 * the description inside an exception is for what() and does not reach the user through here.
 */
#include "link/cloud/mac_link_cloud.h"

#include "link/cloud/cloud_texts.h"

namespace kelvora {

namespace {

// English text for what() alone; message picks the user's wording from the code instead. The
// return after the switch answers for a value outside the enum.
const char* describe(MacLinkCloudError::Code code) {
    switch (code) {
        case MacLinkCloudError::Code::notSignedIn: return "no cloud account is signed in";
        case MacLinkCloudError::Code::restricted: return "the cloud account is restricted";
        case MacLinkCloudError::Code::unavailable: return "the cloud account is unavailable";
    }
    return "the cloud account is unavailable";
}

// The numbers are those CloudErrorCode hands out, so a code added there gets the general text
// until it is listed here. A deadlock, SQLSTATE 40P01, becomes zoneBusy, 23, and so the text that
// asks to try again later; 1, 11 and 26 take the default.
const char* serviceMessage(int code) {
    switch (code) {
        case 3:   // network unavailable
        case 4:   // network failure
        case 6:   // service unavailable
        case 7:   // request rate limited
        case 23:  // zone busy
            return cloud_texts::cloudNetwork;
        case 5:   // bad container
        case 8:   // missing entitlement
        case 10:  // permission failure
            return cloud_texts::cloudNotInThisVersion;
        case 9: return cloud_texts::iCloudSignedOut;  // not authenticated
        case 25: return cloud_texts::cloudQuotaExceeded;
        default: return cloud_texts::cloudFailed;
    }
}

}  // namespace

// Rethrowing is how the type behind an exception_ptr is found. The two caught types do not derive
// from each other, so their order is free, but a handler for their base std::runtime_error would
// have to follow both.
std::string MacLinkCloud::message(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined, hence the test. Null then falls through to the
        // general failure text, so ask for a message only once there is a failure.
        if (error) std::rethrow_exception(error);
    } catch (const MacLinkCloudError& e) {
        switch (e.code()) {
            case MacLinkCloudError::Code::notSignedIn: return cloud_texts::iCloudSignedOut;
            case MacLinkCloudError::Code::restricted: return cloud_texts::iCloudRestricted;
            case MacLinkCloudError::Code::unavailable: return cloud_texts::iCloudUnavailable;
        }
    } catch (const CloudServiceError& e) {
        return serviceMessage(e.code());
    } catch (...) {
    }
    // Shared end for a null pointer, for exceptions of other types and for an account code outside
    // the enum.
    return cloud_texts::cloudFailed;
}

MacLinkCloudError::MacLinkCloudError(Code code) : std::runtime_error(describe(code)), code_(code) {}

// The code decides what the user reads; the description is kept just for what().
CloudServiceError::CloudServiceError(int code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

}  // namespace kelvora

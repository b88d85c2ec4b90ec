/*
 * Gives the cloud exceptions their text: an account error takes fixed words from its code, a
 * service error keeps the given description.
 */
#include "link/mac_link_cloud.h"

namespace kelvora {

namespace {

const char* describe(MacLinkCloudError::Code code) {
    switch (code) {
        case MacLinkCloudError::Code::notSignedIn: return "no cloud account is signed in";
        case MacLinkCloudError::Code::restricted: return "the cloud account is restricted";
        case MacLinkCloudError::Code::unavailable: return "the cloud account is unavailable";
    }
    // Reached only by a value outside the cases above, which then reads as unavailable.
    return "the cloud account is unavailable";
}

}  // namespace

MacLinkCloudError::MacLinkCloudError(Code code) : std::runtime_error(describe(code)), code_(code) {}

CloudServiceError::CloudServiceError(int code, const std::string& description)
    : std::runtime_error(description), code_(code) {}

}  // namespace kelvora

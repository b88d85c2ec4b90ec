/*
 * Picks one line about the phone link: an account that cannot send comes first, then a missing
 * upload, then the last upload's age in whole minutes.
 */
#include "ui/popover/phone_status_text.h"

#include <chrono>

#include "ui/popover/popover_texts.h"

namespace kelvora {

std::string phoneStatusText(LinkState::Account account, const std::optional<TimePoint>& lastUpload, TimePoint now) {
    using Account = LinkState::Account;
    if (account == Account::restricted || account == Account::unavailable) return popover_texts::phoneCannotSend;
    if (account == Account::signedOut) return popover_texts::phoneSignedOut;
    if (!lastUpload) return popover_texts::phoneNothingSent;
    const double seconds = std::chrono::duration<double>(now - *lastUpload).count();
    // 59 s gives 0 and 119 s gives 1. An upload dated after now gives zero or less and so reads as
    // just sent.
    const auto minutes = static_cast<long long>(seconds / 60);  // truncated toward zero
    if (minutes < 1) return popover_texts::phoneSentJustNow;
    return popover_texts::phoneSentMinutesAgo(minutes);
}

}  // namespace kelvora

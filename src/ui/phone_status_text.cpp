/*
 * Picks one status line: account trouble comes before the upload time, and an unknown account is
 * treated like an available one.
 */
#include "ui/phone_status_text.h"

#include <chrono>

namespace kelvora {

std::string phoneStatusText(LinkUploader::Account account, const std::optional<TimePoint>& lastUpload,
                            TimePoint now) {
    using Account = LinkUploader::Account;
    if (account == Account::restricted || account == Account::unavailable) return "iPhone：送信できません";
    if (account == Account::signedOut) return "iPhone：iCloud にサインインしていません";
    if (!lastUpload) return "iPhone：まだ送っていません";
    const double seconds = std::chrono::duration<double>(now - *lastUpload).count();
    const auto minutes = static_cast<long long>(seconds / 60);  // truncated toward zero
    // 59 seconds give 0 minutes and 150 give 2; an upload time ahead of now also lands here.
    if (minutes < 1) return "iPhone：いま送信しました";
    return "iPhone：" + std::to_string(minutes) + "分前に送信";
}

}  // namespace kelvora

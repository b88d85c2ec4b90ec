#pragma once

#include <optional>
#include <string>

#include "model/time_point.h"
#include "store/link_state.h"

namespace kelvora {

// The popover's line about the phone link, from the uploader's account state
// and the time of its last upload.
std::string phoneStatusText(LinkState::Account account, const std::optional<TimePoint>& lastUpload, TimePoint now);

}  // namespace kelvora

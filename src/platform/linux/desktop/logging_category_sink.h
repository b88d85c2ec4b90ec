#pragma once

namespace kelvora::platform {

// Sends the diagnostic lines of each area to the debug level of its logging
// category: "kelvora.readers", "kelvora.platform", "kelvora.link". The
// categories are off by default; QT_LOGGING_RULES="kelvora.*=true" turns them on.
void installLoggingCategorySink();

}  // namespace kelvora::platform

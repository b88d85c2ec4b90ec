/*
 * Places the history in a kelvora folder under the XDG state home.
 */
#include "platform/history_database.h"
#include "platform/linux/xdg/xdg_config_home.h"

namespace kelvora::platform {

std::filesystem::path historyDatabasePath() { return xdgStateHome() / "kelvora" / "history.sqlite3"; }

}  // namespace kelvora::platform

/*
 * Switches starting at login on and off by writing or removing one desktop entry file. No state is
 * kept in memory: each query reads the file again, and the identifier under ownerKey decides
 * whether it belongs to this application. mainAppLoginItem ties this to the user's autostart
 * folder and the running program's path.
 */
#include "platform/linux/desktop/xdg_autostart_login_item.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "build_info.h"
#include "platform/linux/files/small_file.h"
#include "platform/linux/xdg/desktop_entry.h"
#include "platform/linux/xdg/xdg_config_home.h"

namespace kelvora::platform {

namespace {

constexpr size_t maxEntryBytes = 64u << 10;
constexpr const char* ownerKey = "X-Kelvora-BundleIdentifier";

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path entry, std::filesystem::path executable,
                                             std::string bundleIdentifier)
    : entry_(std::move(entry)), executable_(std::move(executable)), bundleIdentifier_(std::move(bundleIdentifier)) {}

bool XdgAutostartLoginItem::isOurs(const std::string& text) const {
    return desktop_entry::value(text, ownerKey) == bundleIdentifier_;
}

bool XdgAutostartLoginItem::isEnabled() const {
    const SmallFileRead read = readSmallFile(entry_, maxEntryBytes);
    // An absent, unreadable or foreign file counts as not enabled.
    if (read.outcome != SmallFileRead::Outcome::read || !isOurs(read.text)) return false;
    // Hidden=true is the standard switch; GNOME's session switches an entry off with its own key.
    return desktop_entry::value(read.text, "Hidden") != "true" &&
           desktop_entry::value(read.text, "X-GNOME-Autostart-enabled") != "false";
}

// The ownerKey line is what isOurs looks for later: without it, the entry just written would read
// as disabled and unregisterItem would leave it in place.
std::string XdgAutostartLoginItem::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=kelvora\n"
           "Exec=" +
           desktop_entry::execArgument(executable_.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n" +
           std::string(ownerKey) + "=" + bundleIdentifier_ + "\n";
}

bool XdgAutostartLoginItem::registerItem() {
    // The path is empty when installedExecutable could not read its link; an entry written then
    // would name no program to start.
    if (executable_.empty()) return false;
    return replaceFileAtomically(entry_, entryText(), 0644);
}

// True means no entry of ours is left, which already holds for an absent or foreign file. An
// unreadable one cannot be judged, so it gives false.
bool XdgAutostartLoginItem::unregisterItem() {
    const SmallFileRead read = readSmallFile(entry_, maxEntryBytes);
    if (read.outcome == SmallFileRead::Outcome::absent) return true;
    if (read.outcome == SmallFileRead::Outcome::unreadable) return false;
    if (!isOurs(read.text)) return true;
    // ENOENT means the file went away between the read and the unlink, which is the result wanted.
    return ::unlink(entry_.c_str()) == 0 || errno == ENOENT;
}

std::filesystem::path installedExecutable(const std::filesystem::path& processLink) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(processLink, error).string();
    if (error) return {};
    constexpr std::string_view replaced = " (deleted)";
    // "/usr/bin/app (deleted)" loses its last 10 characters and gives "/usr/bin/app".
    if (target.ends_with(replaced)) return target.substr(0, target.size() - replaced.size());
    return target;
}

std::shared_ptr<LoginItem> mainAppLoginItem() {
    const std::string bundle = std::string(build_info::productIdentifier) + ".mac";
    // The installed executable is the one running now.
    return std::make_shared<XdgAutostartLoginItem>(xdgConfigHome() / "autostart" / (bundle + ".desktop"),
                                                   installedExecutable(), bundle);
}

}  // namespace kelvora::platform

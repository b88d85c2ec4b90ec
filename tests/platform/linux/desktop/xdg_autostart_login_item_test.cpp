/*
 * Checks the login item kept as a desktop entry in an autostart folder, and the quoting that
 * carries a program's path through the entry's Exec line. The fixture points an item at an entry
 * in a temporary folder; its tests write, replace or block that entry and ask the item whether it
 * is enabled. execArguments() reads an Exec value back apart from the code that wrote it, so a
 * path must survive both directions. The last tests use the main app's own item and the lookup of
 * a running program's path, with a changed XDG_CONFIG_HOME and a child process.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "build_info.h"
#include "platform/linux/desktop/xdg_autostart_login_item.h"
#include "platform/linux/xdg/desktop_entry.h"
#include "support/file_contents.h"
#include "support/returns_without_waiting.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

// The arguments an Exec value stands for, read by the Desktop Entry rules:
// first the string escapes, then quoting, then %% for a literal %.
std::vector<std::string> execArguments(const std::string& value) {
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const char next = value[++i];
        // Any other character stands for itself, so two backslashes become one. A backslash in a
        // quoted path thus takes four in the file: four become two here, and the quoting pass
        // turns two into one.
        unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
    }
    std::vector<std::string> arguments;
    std::string current;
    // any records that quotes were seen, so a quoted empty argument is kept although current is
    // empty.
    bool quoted = false, any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        const bool escaped = quoted && c == '\\' && i + 1 < unescaped.size();
        const bool doubledPercent = c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%';
        if (escaped || doubledPercent) {
            // Steps onto the second character and takes it literally: %% gives one %, and an
            // escaped quote does not end the quoting.
            current += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty()) arguments.push_back(current);
    return arguments;
}

class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    XdgAutostartLoginItem item(std::filesystem::path executable = "/opt/kelvora/bin/kelvora") {
        return XdgAutostartLoginItem(entry, std::move(executable), "app.test.mac");
    }
    void write(const std::string& text) {
        std::filesystem::create_directories(entry.parent_path());
        std::ofstream(entry) << text;
    }

    testing::TempFolder folder;
    // The autostart folder does not exist yet, so registerItem() has to create it.
    std::filesystem::path entry = folder.path() / "autostart" / "app.test.mac.desktop";
};

TEST_F(XdgAutostartLoginItemTest, TheEntryAppearsAndDisappears) {
    auto login = item();
    EXPECT_FALSE(login.isEnabled());
    EXPECT_TRUE(login.unregisterItem());  // nothing to remove

    ASSERT_TRUE(login.registerItem());
    EXPECT_TRUE(login.isEnabled());
    const std::string text = testing::fileContents(entry);
    EXPECT_EQ(desktop_entry::value(text, "Type"), "Application");
    EXPECT_EQ(desktop_entry::value(text, "Name"), "kelvora");
    EXPECT_EQ(execArguments(desktop_entry::value(text, "Exec").value_or("")),
              std::vector<std::string>{"/opt/kelvora/bin/kelvora"});
    EXPECT_TRUE(login.registerItem());  // again: still one entry, still enabled
    EXPECT_TRUE(login.isEnabled());

    ASSERT_TRUE(login.unregisterItem());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 0) << "no temporary left";
}

TEST_F(XdgAutostartLoginItemTest, HiddenEntriesAndEntriesOfOthersAreNotEnabled) {
    auto login = item();
    ASSERT_TRUE(login.registerItem());
    const std::string ours = testing::fileContents(entry);
    const std::string on = "X-GNOME-Autostart-enabled=true";
    // replace() below throws if the line is not there, so its presence is checked first.
    ASSERT_NE(ours.find(on), std::string::npos);
    std::string gnomeOff = ours;
    gnomeOff.replace(ours.find(on), on.size(), "X-GNOME-Autostart-enabled=false");
    // Either change alone switches the entry off; registering writes it anew, which switches it on
    // again.
    for (const std::string& switchedOff : {ours + "Hidden=true\n", gnomeOff}) {
        write(switchedOff);
        EXPECT_FALSE(login.isEnabled()) << switchedOff;
        ASSERT_TRUE(login.registerItem());
        EXPECT_TRUE(login.isEnabled());
    }

    // Our key outside the main group, or another identifier, is not ours.
    const std::string others[] = {
        "[Desktop Entry]\nType=Application\nExec=other\n",
        "[Desktop Entry]\nExec=other\n[Other Group]\nX-Kelvora-BundleIdentifier=app.test.mac\n",
        "[Desktop Entry]\nExec=other\nX-Kelvora-BundleIdentifier=app.test.mac.old\n",
    };
    // The last identifier starts with ours, so a comparison by prefix would wrongly take it.
    for (const auto& text : others) {
        write(text);
        EXPECT_FALSE(login.isEnabled()) << text;
        // True although the file stays: no entry of ours is there, which is all that was asked.
        EXPECT_TRUE(login.unregisterItem()) << text;
        EXPECT_EQ(testing::fileContents(entry), text) << "left alone";
    }
    ASSERT_TRUE(login.registerItem());
    EXPECT_TRUE(login.isEnabled());
}

TEST_F(XdgAutostartLoginItemTest, AnUnwritableFolderFailsUntilItIsFixed) {
    std::filesystem::create_directories(folder.path());
    // A file in the folder's place stops even a superuser, whom missing permissions would not.
    std::ofstream(entry.parent_path()) << "a file where the folder goes";
    auto login = item();
    EXPECT_FALSE(login.registerItem());
    EXPECT_FALSE(login.isEnabled());
    std::filesystem::remove(entry.parent_path());
    EXPECT_TRUE(login.registerItem());
    EXPECT_TRUE(login.isEnabled());
}

TEST_F(XdgAutostartLoginItemTest, AFifoInPlaceOfTheEntryIsNotWaitedOnNorTakenForOurs) {
    std::filesystem::create_directories(entry.parent_path());
    // A plain open for reading waits on a FIFO until someone opens it for writing.
    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    auto login = item();
    // Both start as the opposite of what is expected, so a callback that never ran fails the
    // checks.
    bool enabled = true, unregistered = true;
    ASSERT_TRUE(testing::returnsWithoutWaitingOn(entry, [&] {
        enabled = login.isEnabled();
        unregistered = login.unregisterItem();
    }));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(unregistered) << "what it is cannot be told, so it is not removed";
    EXPECT_TRUE(std::filesystem::is_fifo(entry));
    // The FIFO did not count as enabled above, so true below means a real entry took its place.
    ASSERT_TRUE(login.registerItem());
    EXPECT_TRUE(login.isEnabled());
}

TEST_F(XdgAutostartLoginItemTest, WithoutAnExecutableNothingIsRegistered) {
    auto login = item("");
    EXPECT_FALSE(login.registerItem());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(DesktopEntryExec, EveryPathComesBackAsOneArgument) {
    // Take /opt/100%/kelvora %u: each % has to be doubled in the value, and the space has to stand
    // in quotes, or the path would come back as two arguments.
    const std::string paths[] = {
        "/usr/bin/kelvora",
        "/home/a b/kelvora",
        "/opt/\"quoted\"/kelvora",
        "/opt/$HOME/`id`/kelvora",
        "/opt/back\\slash/kelvora",
        "/opt/100%/kelvora %u",
        "/opt/new\nline\tand tab/kelvora",
        "/opt/;|&<>*?#()~'/kelvora",
        "/opt/名前/kelvora",
    };
    for (const auto& path : paths) {
        const std::string value = desktop_entry::execArgument(path);
        // A raw line break would end the Exec line early in the file.
        EXPECT_EQ(value.find('\n'), std::string::npos) << path;
        EXPECT_EQ(execArguments(value), std::vector<std::string>{path}) << value;
    }
}

TEST(MainAppLoginItem, RunsThisExecutableFromTheUsersAutostartFolder) {
    testing::TempFolder config;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied, since setenv() may overwrite what getenv() returned.
    const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    // The item settles its path here: the variable is restored before registerItem(), which still
    // writes below config.
    const auto login = mainAppLoginItem();
    if (restore)
        ::setenv("XDG_CONFIG_HOME", restore->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    ASSERT_TRUE(login->registerItem());
    const auto entry = config.path() / "autostart" / (std::string(build_info::productIdentifier) + ".mac.desktop");
    const std::string exec = desktop_entry::value(testing::fileContents(entry), "Exec").value_or("");
    EXPECT_EQ(execArguments(exec), std::vector<std::string>{std::filesystem::read_symlink("/proc/self/exe").string()});
    EXPECT_TRUE(login->isEnabled());
    EXPECT_TRUE(login->unregisterItem());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

// A package upgrade replaces the program while it runs; the entry still names
// the installed path, not the kernel's "(deleted)" form of it.
TEST(MainAppLoginItem, AProgramReplacedWhileRunningIsNamedByItsInstalledPath) {
    testing::TempFolder folder;
    const auto program = folder.path() / "kelvora";
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program.c_str(), "kelvora", "30", nullptr);
        ::_exit(127);
    }
    const auto link = "/proc/" + std::to_string(child) + "/exe";
    std::error_code error;
    // Before the exec the link names the test program itself. 5000 tries of a millisecond allow at
    // least about five seconds.
    for (int tries = 0; tries < 5000 && std::filesystem::read_symlink(link, error) != program; ++tries)
        ::usleep(1000);                // until the exec has happened
    std::filesystem::remove(program);  // as dpkg does: the new file is renamed over the old
    // Both readings come before the kill, as a dead process has no exe link to follow.
    const std::string kernelSays = std::filesystem::read_symlink(link).string();
    const auto installed = installedExecutable(link);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(kernelSays, program.string() + " (deleted)");
    EXPECT_EQ(installed, program);
    // A link that cannot be read gives an empty path, with which registerItem() fails, as tested
    // above.
    EXPECT_EQ(installedExecutable(folder.path() / "no such link"), std::filesystem::path());
}

}  // namespace
}  // namespace kelvora::platform

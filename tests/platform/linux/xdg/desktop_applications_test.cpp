/*
 * Checks how desktop entry files become a list of applications, in two stages: taking the program
 * out of an Exec value, then walking folders of .desktop files. The Exec cases call the static
 * program function by itself. The folder tests write entries into two temporary folders, one for
 * the user and one for the system, and compare what list() gives. An earlier folder takes
 * precedence over a later one, so the order of the folders matters.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/linux/xdg/desktop_applications.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

TEST(DesktopApplications, ProgramOfAnExecLine) {
    // Two layers of escapes are undone in order: the value "/opt/q\\"uote/run" first turns into
    // "/opt/q\"uote/run", and the quoting rule then makes it /opt/q"uote/run.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"firefox %u", "firefox"},
        {"/usr/bin/gimp-2.10 %U", "/usr/bin/gimp-2.10"},
        {"\"/opt/My App/run\" --flag", "/opt/My App/run"},
        {"\"/opt/q\\\\\"uote/run\"", "/opt/q\"uote/run"},  // \" inside quotes, after the string escape
        {"env GDK_BACKEND=x11 LANG=C /usr/bin/app", "/usr/bin/app"},
        {"\"/opt/with\\sspace\"", "/opt/with space"},  // \s is a space, which must be quoted to stay
        {"env", std::nullopt},
        {"%u", std::nullopt},
        {"\"unclosed", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [exec, program] : cases) EXPECT_EQ(DesktopApplications::program(exec), program) << exec;
}

class DesktopApplicationsTest : public ::testing::Test {
protected:
    void entry(const std::filesystem::path& folder, const std::string& file, const std::string& text) {
        std::filesystem::create_directories((folder / file).parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before list() reads it.
        std::ofstream(folder / file) << text;
    }
    testing::TempFolder user;
    testing::TempFolder system;
};

TEST_F(DesktopApplicationsTest, ListsApplicationsTheUsersEntryFirst) {
    entry(user.path(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=/home/me/editor\n");
    entry(system.path(), "editor.desktop", "[Desktop Entry]\nType=Application\nName=System\nExec=/usr/bin/editor\n");
    entry(system.path(), "ja.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nName[ja]=ビューアー\nExec=viewer %f\n");
    entry(system.path(), "kde/nested.desktop", "[Desktop Entry]\nType=Application\nName=Nested\nExec=nested\n");
    // One folder down is still listed, three down is not: the search has a depth limit.
    entry(system.path(), "a/b/c/deep.desktop", "[Desktop Entry]\nType=Application\nName=Deep\nExec=deep\n");
    // From here on an entry fails by one property at a time: hidden, wrong type, no Exec, wrong
    // group, wrong file extension.
    entry(system.path(), "hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nHidden=true\n");
    entry(system.path(), "link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.invalid\n");
    entry(system.path(), "noexec.desktop", "[Desktop Entry]\nType=Application\nName=N\n");
    entry(system.path(), "other.desktop", "[Other Group]\nType=Application\nName=O\nExec=o\n");
    entry(system.path(), "notes.txt", "[Desktop Entry]\nType=Application\nName=T\nExec=t\n");
    std::filesystem::create_directories(system.path() / "huge.desktop");  // a folder by that name
    std::map<std::string, std::string> found;
    // Keyed by program, so a system editor entry that slipped through would show up as the extra
    // key /usr/bin/editor.
    for (const auto& app : DesktopApplications({user.path(), system.path()}).list()) found[app.program] = app.name;
    EXPECT_EQ(found, (std::map<std::string, std::string>{
                         {"/home/me/editor", "Mine"}, {"viewer", "ビューアー"}, {"nested", "Nested"}}));
}

TEST_F(DesktopApplicationsTest, FoldersComeFromTheBaseDirectoryVariables) {
    testing::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", user.path().string());
    environment.set("XDG_DATA_DIRS", "relative/share:" + system.path().string());
    entry(user.path() / "applications", "u.desktop", "[Desktop Entry]\nType=Application\nName=U\nExec=u\n");
    entry(system.path() / "applications", "s.desktop", "[Desktop Entry]\nType=Application\nName=S\nExec=s\n");
    std::vector<std::string> names;
    // A vector keeps the order, which shows that the data home is searched before the data
    // directories.
    for (const auto& app : DesktopApplications().list()) names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"U", "S"}));
}

}  // namespace
}  // namespace kelvora::platform

/*
 * Collects installed applications from desktop entry files, pairing each display name with the
 * program its Exec line starts. folderList() sets the search order, the user's folder first, and
 * list() walks the folders in that order, so the first file with a given id decides. An Exec value
 * passes through unescaped() before arguments() splits it, because the file's own escapes lie
 * around the quoting.
 */
#include "platform/linux/xdg/desktop_applications.h"

#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/linux/files/small_file.h"
#include "platform/linux/xdg/desktop_entry.h"
#include "platform/linux/xdg/xdg_config_home.h"

namespace kelvora::platform {

namespace {

std::vector<std::filesystem::path> folderList() {
    std::vector<std::filesystem::path> folders{xdgDataHome() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset and takes the default folders.
    std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path folder(rest.substr(0, colon));
        // The last entry has no colon, so all of rest is removed and the loop ends. "/a:b:/c" adds
        // /a/applications and /c/applications.
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        // Relative entries are ignored, as the base directory rules say.
        if (folder.is_absolute()) folders.push_back(folder / "applications");
    }
    return folders;
}

// The string-value escapes of a desktop entry (\s, \n, \t, \r, \\).
std::string unescaped(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            // Covers the escaped backslash; with an unknown escape the backslash is dropped and
            // the character kept.
            default: text += value[i];
        }
    }
    return text;
}

// The arguments of an Exec line: blank-separated, double quotes holding
// blanks, a backslash inside them taking the next character as it is.
std::optional<std::vector<std::string>> arguments(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == '"') {
            // A quote starts a word even when nothing is inside, so "" is an empty argument. It
            // may also open in the middle of a word: a"b c"d is the single argument ab cd.
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is cleared before the next word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open makes the whole line malformed, not just its last word.
    if (quoted) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace

DesktopApplications::DesktopApplications() : DesktopApplications(folderList()) {}

DesktopApplications::DesktopApplications(std::vector<std::filesystem::path> folders) : folders_(std::move(folders)) {}

std::optional<std::string> DesktopApplications::program(const std::string& exec) {
    const auto words = arguments(unescaped(exec));
    if (!words) return std::nullopt;
    size_t first = 0;
    // In "env LANG=C /usr/bin/app %U" the index moves past env and LANG=C and stops at
    // /usr/bin/app.
    if (first < words->size() && (*words)[first] == "env") {
        ++first;
        while (first < words->size() && (*words)[first].find('=') != std::string::npos) ++first;
    }
    // An empty word, or a field code such as %f in the program's place, names no program. The size
    // test must come first, as the others index the list.
    if (first == words->size() || (*words)[first].empty() || (*words)[first].front() == '%') return std::nullopt;
    return (*words)[first];
}

std::vector<InstalledApplication> DesktopApplications::list() {
    std::vector<InstalledApplication> applications;
    std::set<std::string> seen;  // entry ids (the path below its folder): the first folder wins
    for (const auto& folder : folders_) {
        std::error_code error;
        // A missing folder sets error, which skips the loop; an error during the walk ends this
        // folder only, and the next one is still tried.
        auto it = std::filesystem::recursive_directory_iterator(folder, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (applications.size() == maxEntries) return applications;
            // Items directly in the folder have depth 0. Folders at depth 1 are not entered:
            // kde/app.desktop is found, kde/more/app.desktop is not.
            if (it.depth() >= 1) it.disable_recursion_pending();
            if (it->path().extension() != ".desktop") continue;
            const std::string id = it->path().lexically_relative(folder).string();
            // The id is recorded before the file is judged, so a user's entry with Hidden=true
            // still suppresses the system entry of the same id.
            if (!seen.insert(id).second) continue;
            const auto file = readSmallFile(it->path(), 64u << 10);
            if (file.outcome != SmallFileRead::Outcome::read) continue;
            if (desktop_entry::value(file.text, "Type") != "Application") continue;
            if (desktop_entry::value(file.text, "Hidden") == "true") continue;
            // The Japanese name is preferred; a missing or empty one falls back to the plain Name.
            auto name = desktop_entry::value(file.text, "Name[ja]");
            if (!name || name->empty()) name = desktop_entry::value(file.text, "Name");
            const auto exec = desktop_entry::value(file.text, "Exec");
            if (!name || name->empty() || !exec) continue;
            // program() does its own unescaping, so exec is passed raw, while the name is
            // unescaped here. An entry that yields no program is left out.
            if (auto started = program(*exec)) applications.push_back({std::move(*started), unescaped(*name)});
        }
    }
    return applications;
}

}  // namespace kelvora::platform

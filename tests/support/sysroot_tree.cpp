/*
 * Lets a test lay out machine files below a fresh temporary folder, which sysroot() hands to the
 * code under test. Each operation turns its machine path into a real one through path().
 */
#include "support/sysroot_tree.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kelvora::testing {

SysrootTree::SysrootTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-sysroot-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
}

SysrootTree::~SysrootTree() {
    // With an error code remove_all does not throw, as a destructor must not.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::filesystem::path SysrootTree::path(const std::string& machinePath) const {
    // "/proc/stat" becomes folder_/proc/stat; joined with its leading slash, it would replace
    // folder_.
    return folder_ / std::filesystem::path(machinePath).relative_path();
}

void SysrootTree::write(const std::string& machinePath, const std::string& text) const {
    const auto file = path(machinePath);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void SysrootTree::remove(const std::string& machinePath) const { std::filesystem::remove(path(machinePath)); }

void SysrootTree::makeFifo(const std::string& machinePath) const {
    const auto file = path(machinePath);
    std::filesystem::create_directories(file.parent_path());
    // mkfifo fails on an existing path.
    std::filesystem::remove_all(file);
    if (::mkfifo(file.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

void SysrootTree::makeLink(const std::string& machinePath, const std::filesystem::path& target) const {
    const auto file = path(machinePath);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::remove_all(file);
    std::filesystem::create_symlink(target, file);
}

}  // namespace kelvora::testing

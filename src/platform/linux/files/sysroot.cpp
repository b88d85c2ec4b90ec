#include "platform/linux/files/sysroot.h"

#include <algorithm>
#include <cstdlib>

#include "platform/linux/files/regular_file.h"

namespace kelvora::platform {

Sysroot::Sysroot(std::filesystem::path root) : root_(root.empty() ? std::filesystem::path("/") : std::move(root)) {}

Sysroot Sysroot::fromEnvironment() {
    const char* env = std::getenv("KELVORA_SYSROOT");
    return Sysroot(env && *env ? std::filesystem::path(env) : std::filesystem::path("/"));
}

Sysroot Sysroot::sharingReads(std::shared_ptr<SampleReads> reads) const {
    Sysroot shared = *this;
    shared.reads_ = std::move(reads);
    return shared;
}

std::filesystem::path Sysroot::path(const std::string& machinePath) const {
    if (isHostRoot()) return machinePath;
    return root_ / std::filesystem::path(machinePath).relative_path();
}

std::optional<std::string> Sysroot::read(const std::string& machinePath) const {
    const std::string file = path(machinePath).string();
    if (reads_)
        if (const auto* kept = reads_->find(file)) return *kept;
    std::string text;
    if (!RegularFile(file.c_str()).readAll(text, readLimit(machinePath), readEnd(machinePath))) {
        if (reads_) reads_->keepFailure(file);
        return std::nullopt;
    }
    if (reads_) reads_->keep(file, text);
    return text;
}

std::optional<std::string> Sysroot::readLine(const std::string& machinePath) const {
    auto text = read(machinePath);
    if (!text) return std::nullopt;
    auto end = text->find('\n');
    std::string line = text->substr(0, end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\0'))
        line.pop_back();
    return line;
}

size_t Sysroot::readLimit(std::string_view machinePath) {
    // Sized for a machine of 1024 CPUs, with room to spare.
    // cpuinfo: a block of up to about 2.5 KiB per CPU (x86 flags and bugs lines).
    if (machinePath == "/proc/cpuinfo") return 8u << 20;
    // stat: a cpuN line of at most about 220 bytes per CPU, and one count per
    // interrupt (some 9000 of them) on the intr line.
    if (machinePath == "/proc/stat") return 2u << 20;
    // net/dev: about 130 bytes per interface; container hosts have thousands.
    if (machinePath == "/proc/net/dev") return 8u << 20;
    // A sysfs attribute holds at most one page, and pages are at most 64 KiB;
    // the other /proc files we read (meminfo, pressure, device-tree model) are smaller still.
    return 64u << 10;
}

RegularFile::End Sysroot::readEnd(std::string_view machinePath) {
    // A sysfs attribute and these /proc files come whole from one read. Others,
    // such as cpuinfo and net/dev, are made of records and may stop a read short
    // at a record that does not fit.
    for (const std::string_view whole : {"/sys/", "/proc/device-tree/", "/proc/pressure/", "/proc/sys/"})
        if (machinePath.starts_with(whole)) return RegularFile::End::atShortRead;
    if (machinePath == "/proc/stat" || machinePath == "/proc/meminfo") return RegularFile::End::atShortRead;
    return RegularFile::End::atZeroRead;
}

std::vector<std::string> Sysroot::list(const std::string& machinePath) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(path(machinePath), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvora::platform

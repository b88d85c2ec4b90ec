/*
 * Reads one file repeatedly through two layers: the results shared within a sample, when the root
 * has them, and beneath those the file itself, through a kept descriptor or a fresh open.
 */
#include "platform/linux/files/kernel_file.h"

namespace kelvora::platform {

KernelFile::KernelFile(const Sysroot& root, const std::string& machinePath)
    : path_(root.path(machinePath).string()),
      limit_(Sysroot::readLimit(machinePath)),
      end_(Sysroot::readEnd(machinePath)),
      keepOpen_(root.isHostRoot()),
      reads_(root.sampleReads()) {}

bool KernelFile::read(std::string& text) {
    if (reads_) {
        // A null pointer means the path has no result yet; a kept result without a text is an
        // earlier failure, repeated here without trying the file again.
        if (const auto* kept = reads_->find(path_)) {
            if (!*kept) {
                text.clear();
                return false;
            }
            text = **kept;
            return true;
        }
    }
    const bool read = readFile(text);
    if (reads_) read ? reads_->keep(path_, text) : reads_->keepFailure(path_);
    return read;
}

bool KernelFile::readFile(std::string& text) {
    if (!keepOpen_) return RegularFile(path_.c_str()).readAll(text, limit_, end_);
    if (!open_.isOpen()) open_ = RegularFile(path_.c_str());
    if (open_.readAll(text, limit_, end_)) return true;
    // A descriptor that stopped working (say, the file went away) is dropped;
    // the next read opens the path again.
    open_ = RegularFile();
    return false;
}

}  // namespace kelvora::platform

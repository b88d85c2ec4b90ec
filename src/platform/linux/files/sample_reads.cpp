#include "platform/linux/files/sample_reads.h"

namespace kelvora::platform {

const std::optional<std::string>* SampleReads::find(const std::string& path) const {
    auto it = reads_.find(path);
    if (it == reads_.end() || it->second.sample != sample_) return nullptr;
    return &it->second.text;
}

void SampleReads::keep(const std::string& path, const std::string& text) {
    Read& read = reads_[path];
    read.text = text;  // into the buffer the path's last read left, when it is large enough
    read.sample = sample_;
}

void SampleReads::keepFailure(const std::string& path) {
    Read& read = reads_[path];
    read.text.reset();
    read.sample = sample_;
}

}  // namespace kelvora::platform

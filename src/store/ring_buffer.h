#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <vector>

namespace kelvora {

// A bounded list, oldest first: appending past the capacity drops the oldest.
template <typename T>
class RingBuffer {
public:
    explicit RingBuffer(std::ptrdiff_t capacity) { setCapacity(capacity); }

    void append(T element) {
        storage_.push_back(std::move(element));
        trim();
    }

    // At least 1; lowering it drops the oldest elements.
    void setCapacity(std::ptrdiff_t n) {
        capacity_ = static_cast<size_t>(std::max<std::ptrdiff_t>(n, 1));
        trim();
    }

    size_t capacity() const { return capacity_; }
    size_t size() const { return storage_.size(); }
    std::vector<T> elements() const { return {storage_.begin(), storage_.end()}; }

private:
    void trim() {
        while (storage_.size() > capacity_) storage_.pop_front();
    }

    size_t capacity_ = 1;
    std::deque<T> storage_;
};

}  // namespace kelvora

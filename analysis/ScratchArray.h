#pragma once
// A large scratch array backed by transparent huge pages where the system
// offers them (madvise mode): a record of 1e7 points needs tens of thousands
// of 4 KiB pages, and on virtual machines each first touch of one costs
// microseconds, more than the estimator's whole pass over it. With 2 MiB
// pages the same array faults a few dozen times. The contents start as zero.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

template <class T>
class TScratchArray {
public:
    TScratchArray() = default;
    explicit TScratchArray(size_t n) : Size_(n)
    {
        if (n == 0)
            return;
        constexpr size_t huge = size_t{2} << 20;
        // Below one huge page the mapping would cost more than it saves:
        // 4 MiB to map and clear for each of the many small arrays of a
        // short series (the live cornered hat makes 600 of them a second).
        if (n * sizeof(T) < huge) {
            Fallback_ = std::make_unique<T[]>(n);
            Data_ = Fallback_.get();
            return;
        }
        const size_t bytes = (n * sizeof(T) + huge - 1) / huge * huge;
        // Map one huge page more than needed so that the array can start on a
        // huge-page boundary.
        void* p = mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            Fallback_ = std::make_unique<T[]>(n);
            Data_ = Fallback_.get();
            return;
        }
        Map_ = p;
        MapBytes_ = bytes + huge;
        const auto start = (reinterpret_cast<uintptr_t>(p) + huge - 1) / huge * huge;
        madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
        Data_ = reinterpret_cast<T*>(start);
    }
    ~TScratchArray()
    {
        if (Map_ != nullptr)
            munmap(Map_, MapBytes_);
    }
    TScratchArray(TScratchArray&& o) noexcept { Swap(o); }
    TScratchArray& operator=(TScratchArray&& o) noexcept
    {
        TScratchArray t(std::move(o));
        Swap(t);
        return *this;
    }
    TScratchArray(const TScratchArray&) = delete;
    TScratchArray& operator=(const TScratchArray&) = delete;

    T* data() { return Data_; }
    const T* data() const { return Data_; }
    size_t size() const { return Size_; }
    bool empty() const { return Size_ == 0; }
    T& operator[](size_t i) { return Data_[i]; }
    const T& operator[](size_t i) const { return Data_[i]; }
    T* begin() { return Data_; }
    T* end() { return Data_ + Size_; }
    const T* begin() const { return Data_; }
    const T* end() const { return Data_ + Size_; }

private:
    void Swap(TScratchArray& o) noexcept
    {
        std::swap(Data_, o.Data_);
        std::swap(Size_, o.Size_);
        std::swap(Map_, o.Map_);
        std::swap(MapBytes_, o.MapBytes_);
        std::swap(Fallback_, o.Fallback_);
    }

    T* Data_ = nullptr;
    size_t Size_ = 0;
    void* Map_ = nullptr;
    size_t MapBytes_ = 0;
    std::unique_ptr<T[]> Fallback_;
};

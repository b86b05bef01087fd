#include "memory_block.hpp"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace score2cs {

memory_block::memory_block(std::size_t size, bool used_at_once) : data_(nullptr), size_(size) {
#if defined(__linux__) && defined(MAP_POPULATE)
  if (used_at_once && size % huge_page_size != 0) {
    mapping_size_ = size;
    void* mapping = mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    mapping_ = mapping;
    data_ = static_cast<char*>(mapping);
    return;
  }
#else
  (void)used_at_once;
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (size % huge_page_size == 0) {
    // Map one huge page more than needed, so that the block can start on a
    // huge-page boundary, and ask for huge pages; without them it still works.
    mapping_size_ = size + huge_page_size;
    void* mapping =
        mmap(nullptr, mapping_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    mapping_ = mapping;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping);
    start = (start + huge_page_size - 1) & ~(std::uintptr_t{huge_page_size} - 1);
    data_ = reinterpret_cast<char*>(start);
    madvise(data_, size, MADV_HUGEPAGE);
    return;
  }
#endif
  data_ = new char[size];
}

memory_block::memory_block(memory_block&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      mapping_(other.mapping_),
      mapping_size_(other.mapping_size_) {
  other.data_ = nullptr;
  other.mapping_ = nullptr;
}

memory_block::~memory_block() {
#if defined(__linux__)
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_size_);
    return;
  }
#endif
  delete[] data_;
}

}  // namespace score2cs

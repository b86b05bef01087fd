#include "memory_block.hpp"

#include <new>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

// Pages made in one call where mmap offers it (Linux's MAP_POPULATE).
#if defined(MAP_POPULATE) && defined(MAP_ANONYMOUS)
#define SCORE2CS_POPULATED_PAGES 1
#else
#define SCORE2CS_POPULATED_PAGES 0
#endif

namespace score2cs {
namespace {

#if SCORE2CS_POPULATED_PAGES
// Up to this size a block comes from the heap, even one used at once: a
// mapping of its own costs two calls (making and unmapping it), about 25 us
// on a virtual machine, as much as the faults of eight pages, and the heap
// has room for a small score's blocks with no call at all.
constexpr std::size_t heap_block_size = std::size_t{1} << 15;
#endif

}  // namespace

memory_block::memory_block(std::size_t size, bool used_at_once) : data_(nullptr), size_(size) {
#if SCORE2CS_POPULATED_PAGES
  if (used_at_once && size > heap_block_size) {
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
#if SCORE2CS_POPULATED_PAGES
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_size_);
    return;
  }
#endif
  delete[] data_;
}

}  // namespace score2cs

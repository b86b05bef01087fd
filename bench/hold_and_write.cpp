// The floor for score2cs: reads all of standard input into one fresh mapping,
// in huge pages where Linux offers them, as score2cs must hold its whole text
// until the input ends; then writes it out. No conversion at all.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace {

constexpr std::size_t reserved = std::size_t{1} << 36;  // address space, not memory
constexpr std::size_t block = std::size_t{1} << 18;     // one read, as score2cs reads

}  // namespace

int main() {
  void* mapping = mmap(nullptr, reserved, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) {
    std::perror("hold_and_write: mmap");
    return 1;
  }
#if defined(MADV_HUGEPAGE)
  madvise(mapping, reserved, MADV_HUGEPAGE);
#endif
  char* const text = static_cast<char*>(mapping);
  std::size_t size = 0;
  for (;;) {
    ssize_t count = read(STDIN_FILENO, text + size, block);
    if (count < 0) {
      std::perror("hold_and_write: read");
      return 1;
    }
    if (count == 0) break;
    size += static_cast<std::size_t>(count);
  }
  for (std::size_t done = 0; done < size;) {
    ssize_t count = write(STDOUT_FILENO, text + done, size - done);
    if (count <= 0) {
      std::perror("hold_and_write: write");
      return 1;
    }
    done += static_cast<std::size_t>(count);
  }
  return 0;
}

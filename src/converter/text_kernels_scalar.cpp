// The scalar kernel, one byte at a time: the reference that defines what
// every kernel does, and the one that runs where no vector kernel does.
#include "text_kernel_parts.hpp"
#include "text_kernels.hpp"

namespace score2cs {

const unsigned char* convert_text_scalar(const unsigned char* in, const unsigned char* end,
                                         const unsigned char* limit, char*& out,
                                         text_state& state) {
  return skipping_comments(convert_bytes, in, end, limit, out, state);
}

}  // namespace score2cs

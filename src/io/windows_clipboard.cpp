/*
 * Fills a movable global block with the text and hands it to the clipboard; once that is open,
 * every path ends in the same cleanup.
 */
#include "windows_clipboard.hpp"

#include "windows_api.hpp"

#include <cstring>

namespace score2cs {
namespace {

constexpr int open_attempts = 10;
// Ten attempts have nine pauses between them, about 450 ms before `busy`.
constexpr DWORD attempt_pause_ms = 50;

}  // namespace

clipboard_result copy_to_clipboard(const std::u16string& text) {
  bool opened = false;
  for (int attempt = 0; attempt < open_attempts && !opened; ++attempt) {
    if (attempt != 0) Sleep(attempt_pause_ms);
    opened = OpenClipboard(nullptr) != 0;
  }
  if (!opened) return clipboard_result::busy;

  clipboard_result result = clipboard_result::failed;
  // Counts the terminating null too: two units take 6 bytes, empty text 2.
  const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  // Tested in this order, a failed allocation leaves the clipboard's old contents alone.
  if (memory != nullptr && EmptyClipboard()) {
    if (void* locked = GlobalLock(memory)) {
      std::memcpy(locked, text.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it has taken it.
      if (SetClipboardData(CF_UNICODETEXT, memory) != nullptr) {
        memory = nullptr;
        result = clipboard_result::copied;
      }
    }
  }
  if (memory != nullptr) GlobalFree(memory);
  CloseClipboard();
  return result;
}

}  // namespace score2cs

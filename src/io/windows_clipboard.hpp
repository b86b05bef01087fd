// The Windows clipboard, for a console session's declaration.
#ifndef SCORE2CS_WINDOWS_CLIPBOARD_HPP
#define SCORE2CS_WINDOWS_CLIPBOARD_HPP

#include <string>

namespace score2cs {

enum class clipboard_result { copied, busy, failed };

// Puts `text` on the clipboard as Unicode text (CF_UNICODETEXT). Another
// program may hold the clipboard for a moment: it tries a few times, a short
// while apart, before it gives up with `busy`.
clipboard_result copy_to_clipboard(const std::u16string& text);

}  // namespace score2cs

#endif

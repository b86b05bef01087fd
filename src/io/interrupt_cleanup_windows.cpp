// Ctrl+C, Ctrl+Break and the console's closing delete the file, then leave
// the event to the next handler, Windows's default one, which ends the
// process. The handler runs in a thread of its own while the run goes on: the
// file is opened so that it may be deleted while open (open_deletable_file),
// and goes when its last handle closes, as the process ends.
#include "windows_api.hpp"

#include "interrupt_cleanup.hpp"

namespace score2cs {
namespace {

// The path, and whether it is to be removed, change only under the lock,
// which the handler's thread takes too.
SRWLOCK lock = SRWLOCK_INIT;
wchar_t removed_path[32768];
bool armed = false;

BOOL WINAPI remove_on_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&lock);
    if (armed) DeleteFileW(removed_path);
    ReleaseSRWLockExclusive(&lock);
  }
  return FALSE;
}

}  // namespace

bool remove_on_interrupt(const std::string& path) {
  static const bool installed = SetConsoleCtrlHandler(remove_on_event, TRUE) != 0;
  (void)installed;
  AcquireSRWLockExclusive(&lock);
  const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, removed_path,
                                       static_cast<int>(sizeof removed_path / sizeof(wchar_t)));
  const bool fits = size > 1;
  armed = fits;
  ReleaseSRWLockExclusive(&lock);
  return fits;
}

void forget_on_interrupt() {
  AcquireSRWLockExclusive(&lock);
  armed = false;
  ReleaseSRWLockExclusive(&lock);
}

}  // namespace score2cs

// Drives a program on a real Windows console, as a person at the keyboard
// would, and reports what happened. Run it on a console (under Wine: in a
// pseudo-terminal); the program shares that console.
//
//   console_session REPORT PROGRAM [--keys FILE] [--stdin FILE] [--stdout FILE]
//                   [--stderr FILE] [--clipboard FILE [--hold-clipboard yes]]
//
// The program's standard streams are the console unless a file is named. With
// --keys, the text of FILE, UTF-16LE so that it can hold a lone surrogate, is
// typed into the console's input buffer as key events (LF is RETURN, 0x1A is
// CTRL-Z, 0x04 is CTRL-D). Then the session
// waits for the end banner in the program's output, checks that the program is
// still running, and types CTRL-D RETURN, the line that the prompt asks for.
// The report (UTF-8) holds the exit status, whether the program waited for
// that last line, the console's output code page and the system's ANSI one,
// and the console's screen. With --clipboard, the clipboard is emptied before
// the program starts, and what it holds as Unicode text afterwards goes to
// FILE as UTF-8; the report says whether it held any. With --hold-clipboard,
// the session keeps the clipboard open while the program runs, as a busy
// clipboard manager might.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr wchar_t end_banner[] = L"C# formatted plovik score end";
constexpr DWORD banner_timeout_ms = 60000;
constexpr DWORD exit_timeout_ms = 30000;
constexpr DWORD still_running_ms = 1000;

std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  return bytes;
}

bool read_file(const char* path, std::string& contents) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[4096];
  std::size_t count;
  contents.clear();
  while ((count = std::fread(block, 1, sizeof block, file)) > 0)
    contents.append(block, count);
  std::fclose(file);
  return true;
}

HANDLE open_inheritable(const wchar_t* path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One key press: down and up, with the character it types.
void press(HANDLE input, wchar_t character, WORD virtual_key, DWORD control_keys) {
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    key.bKeyDown = i == 0;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtual_key;
    key.uChar.UnicodeChar = character;
    key.dwControlKeyState = control_keys;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
}

void type(HANDLE input, const std::wstring& keys) {
  for (wchar_t unit : keys) {
    switch (unit) {
      case L'\n':  // RETURN
        press(input, L'\r', VK_RETURN, 0);
        break;
      case 0x1A:  // CTRL-Z
        press(input, unit, 'Z', LEFT_CTRL_PRESSED);
        break;
      case 0x04:  // CTRL-D
        press(input, unit, 'D', LEFT_CTRL_PRESSED);
        break;
      default:  // any other character; a surrogate pair comes as two events
        press(input, unit, 0, 0);
        break;
    }
  }
}

// The console's screen up to the cursor's row, each row without its trailing
// blanks.
std::wstring screen(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return L"";
  std::wstring rows;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD count = 0;
    ReadConsoleOutputCharacterW(output, &row[0], static_cast<DWORD>(row.size()), COORD{0, y},
                                &count);
    std::wstring line = row.substr(0, count);
    line.erase(line.find_last_not_of(L' ') + 1);
    rows += line + L'\n';
  }
  return rows;
}

void clear_screen(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD count = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &count);
  SetConsoleCursorPosition(output, COORD{0, 0});
}

// Whether the program's output, the screen or a file, shows the end banner.
bool shows_end_banner(HANDLE console_output, const char* stdout_path) {
  if (stdout_path == nullptr) return screen(console_output).find(end_banner) != std::wstring::npos;
  std::string contents;
  return read_file(stdout_path, contents) && widen(contents).find(end_banner) != std::wstring::npos;
}

void empty_clipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  CloseClipboard();
}

// The clipboard's Unicode text; false when it holds none.
bool clipboard_text(std::wstring& text) {
  if (!OpenClipboard(nullptr)) return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = locked;
      found = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return found;
}

int fail(const char* what) {
  std::fprintf(stderr, "console_session: %s (error %lu)\n", what, GetLastError());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 2 != 0) {
    std::fputs(
        "usage: console_session REPORT PROGRAM [--keys|--stdin|--stdout|--stderr|--clipboard "
        "FILE]\n",
        stderr);
    return 2;
  }
  const char* report_path = argv[1];
  const char* keys_path = nullptr;
  const char* clipboard_path = nullptr;
  bool hold_clipboard = false;
  const char* paths[3] = {nullptr, nullptr, nullptr};  // stdin, stdout, stderr
  for (int i = 3; i < argc; i += 2) {
    if (std::strcmp(argv[i], "--keys") == 0) {
      keys_path = argv[i + 1];
    } else if (std::strcmp(argv[i], "--stdin") == 0) {
      paths[0] = argv[i + 1];
    } else if (std::strcmp(argv[i], "--stdout") == 0) {
      paths[1] = argv[i + 1];
    } else if (std::strcmp(argv[i], "--stderr") == 0) {
      paths[2] = argv[i + 1];
    } else if (std::strcmp(argv[i], "--clipboard") == 0) {
      clipboard_path = argv[i + 1];
    } else if (std::strcmp(argv[i], "--hold-clipboard") == 0) {
      hold_clipboard = std::strcmp(argv[i + 1], "yes") == 0;
    } else {
      std::fprintf(stderr, "console_session: unknown option %s\n", argv[i]);
      return 2;
    }
  }

  HANDLE console_input = open_inheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  HANDLE console_output = open_inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (console_input == INVALID_HANDLE_VALUE || console_output == INVALID_HANDLE_VALUE) {
    return fail("no console: run this on a console");
  }
  FlushConsoleInputBuffer(console_input);
  clear_screen(console_output);

  HANDLE streams[3] = {console_input, console_output, console_output};
  for (int i = 0; i < 3; ++i) {
    if (paths[i] == nullptr) continue;
    streams[i] = open_inheritable(widen(paths[i]).c_str(), i == 0 ? GENERIC_READ : GENERIC_WRITE,
                                  i == 0 ? OPEN_EXISTING : CREATE_ALWAYS);
    if (streams[i] == INVALID_HANDLE_VALUE) return fail(paths[i]);
  }

  if (clipboard_path != nullptr) empty_clipboard();
  // Held by a window of this process, as a program that shows one holds it.
  HWND holder = hold_clipboard ? CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                 nullptr, nullptr, nullptr)
                               : nullptr;
  if (hold_clipboard && (holder == nullptr || !OpenClipboard(holder)))
    return fail("cannot hold the clipboard");

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams[0];
  startup.hStdOutput = streams[1];
  startup.hStdError = streams[2];
  PROCESS_INFORMATION process = {};
  std::wstring command_line = L"\"" + widen(argv[2]) + L"\"";
  if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return fail("cannot start the program");
  }

  const char* waited = "-";
  if (keys_path != nullptr) {
    std::string keys;
    if (!read_file(keys_path, keys)) return fail(keys_path);
    std::wstring units(keys.size() / 2, L'\0');
    std::memcpy(&units[0], keys.data(), units.size() * 2);
    type(console_input, units);
    DWORD waited_ms = 0;
    while (!shows_end_banner(console_output, paths[1]) && waited_ms < banner_timeout_ms &&
           WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
      waited_ms += 100;
    }
    bool running = WaitForSingleObject(process.hProcess, still_running_ms) == WAIT_TIMEOUT;
    waited = running ? "yes" : "no";
    type(console_input, L"\x04\n");
  }

  DWORD status = 259;  // still active
  if (WaitForSingleObject(process.hProcess, exit_timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &status);
  } else {
    TerminateProcess(process.hProcess, 3);
  }

  if (hold_clipboard) CloseClipboard();
  const char* clipboard = "-";
  if (clipboard_path != nullptr) {
    std::wstring text;
    clipboard = clipboard_text(text) ? "text" : "empty";
    std::FILE* file = std::fopen(clipboard_path, "wb");
    if (file == nullptr) return fail(clipboard_path);
    std::string bytes = narrow(text);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (std::fclose(file) != 0) return fail(clipboard_path);
  }

  std::FILE* report = std::fopen(report_path, "wb");
  if (report == nullptr) return fail(report_path);
  std::fprintf(report,
               "exit: %lu\nwaited-for-return: %s\nconsole-code-page: %u\nansi-code-page: %u\n"
               "clipboard: %s\nscreen:\n%s",
               status, waited, GetConsoleOutputCP(), GetACP(), clipboard,
               narrow(screen(console_output)).c_str());
  return std::fclose(report) == 0 ? 0 : fail(report_path);
}

// Standard streams on Windows: a console through its UTF-16 interface, so
// that every character arrives and shows as itself, whatever the console's
// code page; stdio in text mode for files and pipes. Arguments and file
// names go through the UTF-16 interface too, so that any name works.
#include "windows_api.hpp"
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "console_text.hpp"
#include "stdio_streams.hpp"
#include "windows_clipboard.hpp"

namespace score2cs {
namespace {

// A console call moves at most this many UTF-16 units: one large call can
// fail, since the console's buffers are limited to about 64 KB.
constexpr DWORD piece_units = 4096;

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The keyboard, a line at a time, as UTF-8.
class console_input final : public standard_input {
 public:
  explicit console_input(HANDLE console) : console_(console) {}
  std::size_t read(unsigned char* buffer, std::size_t capacity) override;
  bool failed() const override { return failed_; }
  int errno_value() const override { return EIO; }
  // Waits for a fresh line: what stood after the CTRL-Z is gone already.
  void read_final_line() override {
    DWORD count;
    (void)ReadConsoleW(console_, units_, piece_units, &count, nullptr);
  }

 private:
  // One read of at most `most` units into units_: how many came, 0 at the
  // end of the input or on a failure.
  DWORD read_piece(DWORD most) {
    DWORD count = 0;
    if (!ReadConsoleW(console_, units_, most, &count, nullptr)) {
      failed_ = true;
      return 0;
    }
    return count;
  }

  HANDLE console_;
  console_input_decoder decoder_;
  bool ended_ = false;
  bool failed_ = false;
  wchar_t units_[piece_units];
};

std::size_t console_input::read(unsigned char* buffer, std::size_t capacity) {
  const DWORD most = static_cast<DWORD>(
      std::min<std::size_t>(piece_units, capacity / console_input_decoder::max_bytes_per_unit));
  while (!ended_) {
    DWORD count = read_piece(most);
    if (count == 0) {
      ended_ = true;
      return decoder_.finish(buffer);
    }
    std::size_t size = 0;
    for (DWORD i = 0; i < count; ++i)
      size += decoder_.decode(static_cast<char16_t>(units_[i]), buffer + size);
    if (decoder_.score_ended()) {
      ended_ = true;
      // The rest of the CTRL-Z's line is dropped, however long it is, so
      // that the final read waits for a fresh line.
      while (!decoder_.line_finished() && (count = read_piece(piece_units)) != 0) {
        for (DWORD i = 0; i < count; ++i)
          decoder_.decode(static_cast<char16_t>(units_[i]), buffer + size);
      }
    }
    if (size != 0) return size;
  }
  return 0;
}

// The console, written as UTF-16 from UTF-8, with CR LF line ends.
class console_output final : public standard_output {
 public:
  explicit console_output(HANDLE console) : console_(console) {}
  bool write(const char* bytes, std::size_t count) override;
  bool takes_text_in_pieces() const override { return false; }
  bool write_text(const score_buffer& text) override;
  bool flush() override { return write_units(); }
  bool close() override { return write_units() && bytes_.close(); }
  bool copies_declaration() const override;
  std::string copy_declaration(const std::string& declaration) override;

 private:
  // Writes out the units held and empties the buffer.
  bool write_units();

  HANDLE console_;
  utf8_decoder decoder_;
  stdio_output bytes_;  // for a score that is not UTF-8
  DWORD size_ = 0;
  wchar_t units_[piece_units + 3];  // room for a CR and a surrogate pair past a piece
};

bool console_output::write(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\n') units_[size_++] = L'\r';
    char16_t decoded[2];
    int decoded_count = decoder_.decode(byte, decoded);
    if (decoded_count == utf8_decoder::invalid) {
      // Not reached: all that comes here is checked to be UTF-8 first.
      units_[size_++] = 0xFFFD;
      decoded_count = 0;
    }
    for (int k = 0; k < decoded_count; ++k)
      units_[size_++] = static_cast<wchar_t>(decoded[k]);
    if (size_ >= piece_units && !write_units()) return false;
  }
  return true;
}

bool console_output::write_text(const score_buffer& text) {
  utf8_validator check;
  text.write_to(
      [&check](const char* bytes, std::size_t count) { return check.take(bytes, count); });
  if (check.valid()) return standard_output::write_text(text);
  // Not UTF-8 (a score saved in an 8-bit code page, say): its bytes as they
  // are, for the console to show by its code page.
  return write_units() && text.write_to([this](const char* bytes, std::size_t count) {
    return bytes_.write(bytes, count);
  }) && bytes_.flush();
}

bool console_output::copies_declaration() const {
  wchar_t setting[8];
  DWORD size = GetEnvironmentVariableW(L"SCORE2CS_CLIPBOARD", setting, 8);
  return !(size == 1 && setting[0] == L'0');
}

std::string console_output::copy_declaration(const std::string& declaration) {
  std::u16string text;
  if (!clipboard_text_from_utf8(declaration, text)) {
    // Not UTF-8: as the console shows it, by its code page.
    UINT code_page = GetConsoleOutputCP();
    int size = MultiByteToWideChar(code_page, 0, declaration.data(),
                                   static_cast<int>(declaration.size()), nullptr, 0);
    std::wstring units(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
      MultiByteToWideChar(code_page, 0, declaration.data(), static_cast<int>(declaration.size()),
                          &units[0], size);
    }
    text = with_crlf_line_ends(std::u16string(units.begin(), units.end()));
  }
  switch (copy_to_clipboard(text)) {
    case clipboard_result::copied:
      return "The declaration is on the clipboard: paste it into your C# source.\n";
    case clipboard_result::busy:
      return "The clipboard is busy (another program holds it), so the declaration is not on "
             "it: copy it from the screen.\n";
    case clipboard_result::failed:
      break;
  }
  return "The declaration could not be put on the clipboard: copy it from the screen.\n";
}

bool console_output::write_units() {
  DWORD done = 0;
  while (done < size_) {
    DWORD written = 0;
    if (!WriteConsoleW(console_, units_ + done, size_ - done, &written, nullptr) || written == 0) {
      errno = EIO;
      return false;
    }
    done += written;
  }
  size_ = 0;
  return true;
}

}  // namespace

std::unique_ptr<standard_input> open_standard_input(bool exact) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(handle)) return std::make_unique<console_input>(handle);
  if (exact) _setmode(_fileno(stdin), _O_BINARY);
  return std::make_unique<stdio_input>();
}

// The C runtime keeps descriptors 0 to 2 for the standard streams even
// where the process was given no handle for one, so no file takes their
// place; a missing stream fails where it is used.
bool open_standard_descriptors(const char*& /*stream*/) {
  return true;
}

std::unique_ptr<standard_output> open_standard_output() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(handle)) return std::make_unique<console_output>(handle);
  return std::make_unique<stdio_output>();
}

namespace {

std::string to_utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

std::wstring to_utf16(const std::string& text) {
  int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 1) return std::wstring();
  std::wstring utf16(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &utf16[0], size);
  utf16.resize(static_cast<std::size_t>(size - 1));
  return utf16;
}

}  // namespace

// The command line as Windows keeps it, in UTF-16: argv holds it in the ANSI
// code page, which loses every character outside that page.
std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> result;
  for (int i = 1; i < count; ++i)
    result.push_back(to_utf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

namespace {

// Windows refuses a folder as a file with "access denied"; say what it is.
bool is_folder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) {
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  std::wstring wide_path = to_utf16(path);
  std::FILE* file = _wfopen(wide_path.c_str(), wide_mode.c_str());
  if (file == nullptr && errno == EACCES && is_folder(wide_path)) errno = EISDIR;
  return file;
}

std::FILE* open_deletable_file(const std::string& path, const char* mode) {
  const bool writing = mode[0] == 'w';
  const std::wstring wide_path = to_utf16(path);
  const HANDLE handle =
      CreateFileW(wide_path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
            : error != ERROR_ACCESS_DENIED                                 ? EIO
            : is_folder(wide_path)                                         ? EISDIR
                                                                           : EACCES;
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                         (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, writing ? "wb" : "rb");
  if (file == nullptr) _close(descriptor);
  return file;
}

bool replace_file(const std::string& from, const std::string& to) {
  std::wstring wide_to = to_utf16(to);
  if (MoveFileExW(to_utf16(from).c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD error = GetLastError();
  errno = error != ERROR_ACCESS_DENIED ? EIO : is_folder(wide_to) ? EISDIR : EACCES;
  return false;
}

bool remove_file(const std::string& path) {
  return _wremove(to_utf16(path).c_str()) == 0;
}

namespace {

HANDLE handle_of(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

}  // namespace

// Windows hands out no non-blocking descriptors.
bool wait_if_would_block(std::FILE* /*stream*/, bool /*writing*/) {
  return false;
}

bool file_is_regular(std::FILE* file) {
  return GetFileType(handle_of(file)) == FILE_TYPE_DISK;
}

bool regular_file_bytes_left(std::FILE* file, std::uint64_t& left) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER size, at, none{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) ||
      !SetFilePointerEx(handle, none, &at, FILE_CURRENT))
    return false;
  left = size.QuadPart > at.QuadPart ? static_cast<std::uint64_t>(size.QuadPart - at.QuadPart) : 0;
  return true;
}

bool files_are_same(std::FILE* one, std::FILE* other) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return GetFileInformationByHandle(handle_of(one), &first) &&
         GetFileInformationByHandle(handle_of(other), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace score2cs

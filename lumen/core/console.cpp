#include "core/console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#endif

namespace lumen {

std::size_t utf8_whole_prefix(std::string_view text) {
  const std::size_t end = text.size();
  std::size_t back = 0;  // continuation bytes at the end
  while (back < 3 && back < end &&
         (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == end) return end;
  const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? end - 1 - back : end;
}

#ifdef _WIN32
namespace {

// Writes UTF-8 text to a console as UTF-16. A character split across two
// writes waits for its remaining bytes.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') sync();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find('\n') != std::string::npos) sync();
    return n;
  }
  int sync() override {
    const std::size_t whole = utf8_whole_prefix(pending_);
    if (whole == 0) return 0;
    const int n = static_cast<int>(whole);
    const int wide_n = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), n, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pending_.data(), n, wide.data(), wide_n);
    pending_.erase(0, whole);
    DWORD written = 0;
    return WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0
               ? 0
               : -1;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// A handle that leads somewhere: a console, a file or a pipe.
bool usable(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return usable(h) && GetConsoleMode(h, &mode) != 0;
}

void route(DWORD which, FILE* file, std::ostream& stream) {
  HANDLE h = GetStdHandle(which);
  if (!usable(h)) {
    // Nothing inherited: the parent's console, when there is one.
    if (GetConsoleWindow() == nullptr && AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
    if (std::freopen("CONOUT$", "w", file) == nullptr) return;
    h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(which, h);
  }
  stream.clear();
  if (is_console(h)) {
    // Never destroyed: the streams may write until the very end of the process.
    stream.rdbuf(new ConsoleBuffer(h));
  }
}

}  // namespace

void use_parent_console() {
  static bool done = false;
  if (done) return;
  done = true;
  route(STD_OUTPUT_HANDLE, stdout, std::cout);
  route(STD_ERROR_HANDLE, stderr, std::cerr);
}
#else
void use_parent_console() {}
#endif

}  // namespace lumen

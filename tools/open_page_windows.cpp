#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "open_page.h"

namespace orchard {

bool open_page(const std::filesystem::path& page) {
  // The shell may hand the page to a program that uses COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return started > 32;
}

}  // namespace orchard

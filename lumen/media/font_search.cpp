/*
 * Looks up font files and opens fonts from them. A family name is folded to lowercase letters and
 * digits, then checked against fixed file paths or against fontconfig's answer, which gives a path
 * with a face index. open_font_with_fallback takes a candidate file, a system lookup and built-in
 * bytes, and turns to the next source only when the one before gave no font. File checks use error
 * codes, so a path that cannot be examined counts as missing instead of throwing.
 */
#include "media/font_search.h"

#include <cctype>
#include <stdexcept>
#include <system_error>

#include "media/media.h"

#if defined(LUMEN_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumen {
namespace {

// Family names as the games write them, and as the systems spell them.
[[maybe_unused]] std::string family_display_name(std::string_view key) {
  if (key == "notosanscjkkr") return "Noto Sans CJK KR";
  if (key == "malgungothic") return "Malgun Gothic";
  if (key == "applegothic") return "AppleGothic";
  return std::string(key);
}

// Lowercase letters and digits only: "Noto Sans CJK KR" becomes "notosanscjkkr".
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    // The cast matters: isalnum and tolower are undefined for negative values, which a plain char
    // can hold for UTF-8 bytes.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

std::optional<SystemFont> existing(std::initializer_list<std::filesystem::path> candidates) {
  std::error_code ec;
  for (const auto& path : candidates) {
    if (std::filesystem::is_regular_file(path, ec)) return SystemFont{path, 0};
  }
  return std::nullopt;
}

#if defined(LUMEN_HAVE_FONTCONFIG)
// `wanted` must be folded(family), since the answer's names are compared in that form. Each
// pattern made here is owned here and destroyed on the way out.
std::optional<SystemFont> fontconfig_lookup(std::string_view family, const std::string& wanted) {
  if (FcInit() == FcFalse) return std::nullopt;
  const std::string name = family_display_name(family);
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
  if (pattern == nullptr) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // Both substitutions must come before FcFontMatch, which expects a pattern completed by the
  // configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<SystemFont> found;
  // Fontconfig always answers with some font: accept it only when one of its
  // family names is the one asked for.
  bool same_family = false;
  FcChar8* value = nullptr;
  // A font can carry several family names; the loop ends when `i` runs past the last. "Noto Sans
  // CJK KR" folds to "notosanscjkkr" and so matches that key.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (folded(reinterpret_cast<const char*>(value)) == wanted) same_family = true;
  }
  FcChar8* file = nullptr;
  int index = 0;
  if (same_family && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // `file` points into `match`, so the path copies it before the pattern is destroyed. The index
    // stays 0 when the pattern has none.
    found = SystemFont{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return found;
}
#endif

}  // namespace

std::filesystem::path windows_fonts_dir() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  // The call returns 0 on failure and the needed size when the buffer is too small, so only a
  // length below MAX_PATH means the buffer holds the path.
  if (n > 0 && n < MAX_PATH) return std::filesystem::path(std::wstring(buffer, n)) / L"Fonts";
#endif
  return "C:/Windows/Fonts";
}

std::optional<SystemFont> find_system_font(std::string_view family, FontLookup lookup,
                                           const FontFolders& folders) {
  const std::string wanted = folded(family);
  switch (lookup) {
    case FontLookup::WindowsFolder:
      if (wanted != "malgungothic") return std::nullopt;
      return existing({folders.windows / "malgun.ttf"});
    case FontLookup::MacFolders:
      if (wanted != "applegothic") return std::nullopt;
      // The order decides: the first of these that is a regular file wins.
      return existing({folders.root / "System/Library/Fonts/Supplemental/AppleGothic.ttf",
                       folders.root / "Library/Fonts/AppleGothic.ttf",
                       folders.root / "System/Library/Fonts/AppleGothic.ttf"});
    case FontLookup::Fontconfig: break;
  }
#if defined(LUMEN_HAVE_FONTCONFIG)
  return fontconfig_lookup(family, wanted);
#else
  return std::nullopt;
#endif
}

std::optional<std::filesystem::path> first_existing_file(
    const std::filesystem::path& base, std::initializer_list<std::string_view> relative_paths,
    const std::function<std::filesystem::path(const std::filesystem::path&, std::string_view)>&
        resolve) {
  std::error_code ec;
  for (std::string_view relative : relative_paths) {
    std::filesystem::path path = resolve(base, relative);
    if (std::filesystem::exists(path, ec)) return path;
  }
  return std::nullopt;
}

std::unique_ptr<media::Font> open_font_with_fallback(
    const std::optional<std::filesystem::path>& file,
    const std::function<std::optional<SystemFont>()>& system,
    std::span<const unsigned char> builtin, int size) {
  using media::Font;
  if (file) {
    // A file that exists but does not open as a font falls through to the next source.
    if (auto font = Font::open_file(*file, size)) return font;
  }
  // An empty std::function would throw when called, so a caller may pass none to skip the system
  // lookup.
  if (system) {
    if (auto found = system()) {
      if (auto font = Font::open_file(found->path, size, found->face)) return font;
    }
  }
  if (auto font = Font::open_memory(builtin, size)) return font;
  throw std::runtime_error("no font could be opened");
}

}  // namespace lumen

// The machinery under a game's font search: the system's font file for a
// family (the Windows Fonts folder, macOS's font folders, fontconfig), the walk
// over a game's candidate files, and the chain that ends with the font built
// into the program.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumen::media {
class Font;
}

namespace lumen {

// A font file the system offers for a family, with its face index.
struct SystemFont {
  std::filesystem::path path;
  long face = 0;
  friend bool operator==(const SystemFont&, const SystemFont&) = default;
};

// The Fonts folder of the running Windows (below GetWindowsDirectoryW); on
// other systems, where no Windows runs, C:/Windows/Fonts.
std::filesystem::path windows_fonts_dir();

// Where Windows and macOS keep their font files; tests point them elsewhere.
struct FontFolders {
  std::filesystem::path windows = windows_fonts_dir();
  // macOS looks below <root>/System/Library/Fonts and <root>/Library/Fonts.
  std::filesystem::path root = "/";
};

// How a system is asked for a family's font file.
enum class FontLookup {
  WindowsFolder,  // Malgun Gothic's file in the Windows Fonts folder
  MacFolders,     // AppleGothic's files in macOS's font folders
  Fontconfig,     // fontconfig, when the program was built with it; else nothing
};

// The system's font file for a family name written in lowercase letters
// without spaces ("notosanscjkkr" is "Noto Sans CJK KR"); only a font of
// exactly that family.
std::optional<SystemFont> find_system_font(std::string_view family, FontLookup lookup,
                                           const FontFolders& folders = {});

// The first of `relative_paths` that exists below `base`, each resolved by
// `resolve`, or nothing.
std::optional<std::filesystem::path> first_existing_file(
    const std::filesystem::path& base, std::initializer_list<std::string_view> relative_paths,
    const std::function<std::filesystem::path(const std::filesystem::path&, std::string_view)>&
        resolve);

// A font at `size` pixels: the file `file` when one was found and it opens,
// else the system's font that `system` offers when it opens, else the font
// built into the program (`builtin`, builtin_font_data()). Throws
// std::runtime_error when even that fails.
std::unique_ptr<media::Font> open_font_with_fallback(
    const std::optional<std::filesystem::path>& file,
    const std::function<std::optional<SystemFont>()>& system,
    std::span<const unsigned char> builtin, int size);

}  // namespace lumen

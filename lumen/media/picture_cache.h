// A game's pictures, loaded once for the whole run and read ahead of the
// frames that show them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

namespace media {
struct Picture;
}  // namespace media

// Pictures fitted within max_size x max_size, loaded once per (resource
// directory, file name, size) for the whole run; failures are remembered
// too, so a missing file costs no file access per frame. One cache may serve
// several resource directories in one run.
class PictureCache {
 public:
  // Where `file_name` of the resource directory `base` is read from.
  using Locate = std::function<std::filesystem::path(const std::filesystem::path& base,
                                                     std::string_view file_name)>;

  explicit PictureCache(Locate locate);

  std::shared_ptr<const media::Picture> get(const std::filesystem::path& base,
                                            std::string_view file_name, int max_size);

 private:
  using Text = std::basic_string_view<std::filesystem::path::value_type>;
  // Compared as plain texts: a look-up every frame copies nothing and walks
  // no path components.
  struct Key {
    std::filesystem::path::string_type base;
    std::string name;
    int max_size = 0;
  };
  struct KeyView {
    Text base;
    std::string_view name;
    int max_size = 0;
  };
  struct Less {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const;
  };

  Locate locate_;
  std::map<Key, std::shared_ptr<const media::Picture>, Less> pictures_;
};

// One picture a game reads ahead: its name and the largest side it is shown at.
struct PictureWanted {
  std::string name;
  int size = 0;
};

// Pictures are read and made ready to draw before a round shows them, so
// none is first decoded or uploaded in the frame that shows it, and without
// holding up a frame: one in each pass while no pictures run (a menu, a
// target, the end of a round), and at a level's start whatever of its round
// is still missing. The game's first pass reads none: the first frame comes
// as soon as the game can draw it.
class PictureReadAhead {
 public:
  // Reads one picture and makes it ready to draw (through a PictureCache,
  // so a picture read before costs a look-up).
  using Read = std::function<void(const std::string& name, int size)>;

  // `every` is every picture the game can show, in the order they are read
  // ahead.
  PictureReadAhead(std::vector<PictureWanted> every, Read read);

  // One pass of the game's loop: the next picture of `every`, unless
  // pictures are running or this is the first pass.
  void pass(bool pictures_running);
  // Every picture of `round` now (a level's start).
  void read_round(const std::vector<PictureWanted>& round) const;
  // How many of `every` were read ahead so far.
  std::size_t read_ahead() const { return next_; }

 private:
  std::vector<PictureWanted> every_;
  Read read_;
  std::size_t next_ = 0;
  bool first_pass_ = true;
};

}  // namespace lumen

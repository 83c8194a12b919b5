// The board's pictures: loaded once per size for the whole run, and read
// ahead so that a round never waits for one.
#include "game.h"
#include "media/media.h"

namespace orchard {

std::shared_ptr<const lumen::media::Picture> load_icon(const std::filesystem::path& base,
                                                       std::string_view file_name, int max_size) {
  // One cache for the whole run, keyed by the resource directory too: one run
  // may draw from several.
  static lumen::PictureCache cache([](const std::filesystem::path& dir, std::string_view name) {
    return get_resource_path(dir, "assets/icons/" + std::string(name));
  });
  return cache.get(base, file_name, max_size);
}

std::shared_ptr<const lumen::media::Picture> load_icon(std::string_view file_name, int max_size) {
  return load_icon(resource_base_dir(), file_name, max_size);
}

void Game::_read_picture(const std::string& name, int size) const {
  // Made ready over the board's white, where it is drawn.
  const auto picture = load_icon(resource_dir, name + ".png", size);
  if (picture && screen) screen->prepare(*picture, COLORS.WHITE);
}

void Game::_load_round_pictures() const {
  const Round* round = level_manager_.get_round();
  if (round == nullptr) return;
  std::vector<lumen::PictureWanted> pictures{{round->target, TARGET_PICTURE_SIZE}};
  for (const std::string& item : round->items) pictures.push_back({item, _running_picture_size()});
  read_ahead_.read_round(pictures);
}

void Game::_read_pictures_ahead() { read_ahead_.pass(false); }

}  // namespace orchard

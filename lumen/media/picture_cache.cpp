/*
 * Looks pictures up by directory, name and size, loading one on its first request, while the
 * read-ahead walks its list through a callback, one picture per idle pass.
 */
#include "media/picture_cache.h"

#include <tuple>
#include <utility>

#include "media/media.h"

namespace lumen {
namespace {

template <class K>
auto key_view(const K& k) {
  return std::make_tuple(std::basic_string_view<std::filesystem::path::value_type>(k.base),
                         std::string_view(k.name), k.max_size);
}

}  // namespace

template <class A, class B>
bool PictureCache::Less::operator()(const A& a, const B& b) const {
  return key_view(a) < key_view(b);
}

PictureCache::PictureCache(Locate locate) : locate_(std::move(locate)) {}

std::shared_ptr<const media::Picture> PictureCache::get(const std::filesystem::path& base,
                                                        std::string_view file_name, int max_size) {
  // The look-up uses views of the caller's texts; strings are copied when a new key is stored.
  const KeyView key{base.native(), file_name, max_size};
  if (auto found = pictures_.find(key); found != pictures_.end()) return found->second;
  auto picture = media::load_picture(locate_(base, file_name), max_size);
  // A null picture from a failed load is stored like any other, so the next request ends at the
  // look-up above.
  pictures_.emplace(Key{base.native(), std::string(file_name), max_size}, picture);
  return picture;
}

PictureReadAhead::PictureReadAhead(std::vector<PictureWanted> every, Read read)
    : every_(std::move(every)), read_(std::move(read)) {}

void PictureReadAhead::pass(bool pictures_running) {
  const bool first = first_pass_;
  first_pass_ = false;
  // Once next_ reaches the end of the list, further passes do nothing.
  if (first || pictures_running || next_ >= every_.size()) return;
  const PictureWanted& wanted = every_[next_++];
  read_(wanted.name, wanted.size);
}

void PictureReadAhead::read_round(const std::vector<PictureWanted>& round) const {
  for (const PictureWanted& wanted : round) read_(wanted.name, wanted.size);
}

}  // namespace lumen

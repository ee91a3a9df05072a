#pragma once
// The pictures behind the data set's addresses, "/pictures/KIND/NAME.EXT": KIND fixes the size
// (banner 750x400, thumb 200x150 ...), NAME and the seed fix a pattern of coloured blocks, EXT
// the format; "anim" pictures are animations of three 0.1 s frames that loop forever (JPEG:
// the first frame). Made on first request and kept while asked for often enough (see RecentCache).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/sample-service/service/RecentCache.h"

namespace sample {

struct PictureRequest {
  std::string kind;
  std::string name;
  std::string extension;
  int width = 0;
  int height = 0;
  std::string contentType;
};

/// Reads "KIND/NAME.EXT"; nullopt for an unknown kind or format or a name outside [A-Za-z0-9_-].
std::optional<PictureRequest> parsePicturePath(const std::string& path);

class PictureMaker {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  /// The kept pictures: a few pages' worth of every kind (the largest are some tens of KB).
  static constexpr size_t kKeptPictures = 512;
  static constexpr size_t kKeptBytes = 32 << 20;

  explicit PictureMaker(uint64_t seed) : seed_(seed) {}

  /// The encoded picture; shared, so callers may keep it after the cache moves on. The same
  /// request gives the same bytes whether kept or made again.
  Bytes picture(const PictureRequest& request);
  const RecentCache<Bytes>& kept() const { return cache_; }

 private:
  uint64_t seed_;
  RecentCache<Bytes> cache_{kKeptPictures, kKeptBytes};
};

}  // namespace sample

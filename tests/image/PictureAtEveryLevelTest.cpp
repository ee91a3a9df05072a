// Both web-image pipelines give a picture back at the size in points it had and with the same
// pixels from every level: the network, memory, the disk in the same process and the disk read
// by a fresh process (this program again, running only the reader below), for GIF, PNG, JPEG
// and WebP files under and past the display budget.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cache/DRDiskCache.h"
#include "image/web2/DRImageCache.h"
#include "image/web2/DRWebImageManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/foundation/serialization/KeyedArchiver.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/values/Data.h"
#include "platform/foundation/values/Number.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "tests/image/PatternPictures.h"
#include "tests/image/web2/DRWebImageTestFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageFileBuilders.h"
#include "tools/sample-service/service/PictureEncoders.h"

extern char** environ;

namespace imagetest {
namespace every_level {

using namespace image;
using patterns::interlacedGif;
using patterns::pattern;

struct Sample {
  std::string name;
  std::string contentType;
  std::vector<uint8_t> bytes;
};

// Past the display budget (2^22 pixels) and well under it, in each format.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    std::vector<Sample> list;
    for (auto [w, h] : {std::pair{2400, 1800}, std::pair{301, 207}}) {
      const auto p = pattern(w, h);
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      list.push_back({"interlaced-" + size + ".gif", "image/gif", interlacedGif(p)});
      list.push_back({size + ".png", "image/png", sample::encodePNG(p)});
      list.push_back({size + ".jpg", "image/jpeg", sample::encodeJPEG(p, 85)});
      list.push_back({size + ".webp", "image/webp", sample::encodeWebP(p, 80)});
    }
    return list;
  }();
  return all;
}

// A picture as one line: the level it came from, its size in points and scale, its bitmap's
// size and a digest of every pixel's value.
std::string facts(const Ref<gfx::Image>& image, const std::string& level) {
  std::ostringstream out;
  out.precision(17);
  out << level;
  if (!image || !image->CGImage()) return out.str() + " none";
  const auto& bitmap = image->CGImage();
  uint64_t digest = 1469598103934665603ull;
  for (size_t y = 0; y < bitmap->height(); ++y)
    for (size_t x = 0; x < bitmap->width(); ++x) digest = (digest ^ bitmap->pixel(x, y)) * 1099511628211ull;
  out << " " << image->size().width << "x" << image->size().height << " @" << image->scale() << " "
      << bitmap->width() << "x" << bitmap->height() << " #" << digest;
  return out.str();
}

// The level-free part of a picture's facts.
std::string withoutLevel(const std::string& line) { return line.substr(line.find(' ') + 1); }

// Each pipeline's lookup of one URL, as a fresh process makes it: a manager over a cache opened
// on the folder the first process stored into.
std::string levelName(DRWebImageFrom from) {
  return from == DRWebImageFrom::DiskCache ? "disk" : from == DRWebImageFrom::MemoryCache ? "memory" : "network";
}

std::string pipeline2Load(const std::string& folder, const std::string& url) {
  auto manager = DRWebImageManager::create(DRImageCache::create(fd::String(folder)), fd::OperationQueue::create());
  struct Final {
    bool done = false;
    std::string line;
  };
  auto final = std::make_shared<Final>();
  manager->requestImageWithURL(fd::URL::URLWithString(url), 0, nullptr, nullptr,
                               [final](const Ref<gfx::Image>& image, const Ref<fd::URL>&, DRWebImageFrom from,
                                       DRWebImageStage stage, const Ref<fd::Error>&) {
                                 if (stage == DRWebImageStage::Progress) return;
                                 auto line = facts(image, levelName(from));
                                 dispatch::mainQueue()->async([final, line] {
                                   final->line = line;
                                   final->done = true;
                                 });
                               });
  fd::RunLoopDriver::runUntil([&] { return final->done; }, 60);
  return final->done ? final->line : "nothing";
}

struct Pipeline1Report {
  bool done = false;
  Ref<gfx::Image> image;
  WICacheType type = WICacheTypeNone;
};

std::string pipeline1Load(const Ref<WIWebImageManager>& manager, const std::string& url) {
  auto report = std::make_shared<Pipeline1Report>();
  manager->downloadImageWithURL(fd::URL::URLWithString(url), 0, nullptr,
                                [report](Ref<gfx::Image> i, Ref<fd::Error>, WICacheType t, bool finished, Ref<fd::URL>) {
                                  if (!finished) return;
                                  report->done = true;
                                  report->image = i;
                                  report->type = t;
                                });
  fd::RunLoopDriver::runUntil([&] { return report->done; }, 60);
  return facts(report->image, report->type == WICacheTypeDisk     ? "disk"
                              : report->type == WICacheTypeMemory ? "memory"
                                                                  : "network");
}

class PictureAtEveryLevelTest : public DRWebImageTest {
 protected:
  // This program again, running only the reader: its lines, one for each line of `requests`.
  std::vector<std::string> readInAFreshProcess(const std::vector<std::string>& requests) {
    const std::filesystem::path dir = home + "/fresh-process";
    std::filesystem::create_directories(dir);
    {
      std::ofstream list(dir / "requests");
      for (const auto& r : requests) list << r << "\n";
    }
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(n, 0);
    self[n > 0 ? n : 0] = 0;
    // The reader alone, whichever shard of the program this one is.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("GTEST_", 0) != 0) env.emplace_back(*e);
    env.push_back("KD_EVERY_LEVEL_DIR=" + dir.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=PictureAtEveryLevelReader.*";
    char* argv[] = {self, filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return {};
    int status = 0;
    const bool ended = testsupport::waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 240);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the reader did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::ifstream(dir / "output").rdbuf();
    std::vector<std::string> lines;
    std::ifstream answers(dir / "answers");
    for (std::string line; std::getline(answers, line);) lines.push_back(line);
    return lines;
  }
};

// Reads what the test below stored, as a fresh process; runs only as that test's child.
TEST(PictureAtEveryLevelReader, ReadsEachStoredPicture) {
  const char* dir = std::getenv("KD_EVERY_LEVEL_DIR");
  if (!dir) GTEST_SKIP() << "runs only as the child of the every-level test";
  std::ifstream requests(std::string(dir) + "/requests");
  std::ofstream answers(std::string(dir) + "/answers");
  for (std::string line; std::getline(requests, line);) {
    std::istringstream words(line);
    std::string which, folder, name, url;
    words >> which >> folder >> name >> url;
    if (which == "2") {
      answers << pipeline2Load(folder, url) << "\n";
    } else {
      auto manager = WIWebImageManager::create();
      manager->setImageCache(WIImageCache::create(fd::String(name), fd::String(folder)));
      manager->setImageDownloader(WIWebImageDownloader::create());
      answers << pipeline1Load(manager, url) << "\n";
    }
  }
}

TEST_F(PictureAtEveryLevelTest, BothPipelinesGiveTheSamePictureFromTheNetworkMemoryDiskAndAFreshProcess) {
  auto& server = scripted();
  for (const auto& s : samples()) {
    ASSERT_FALSE(s.bytes.empty()) << s.name;
    testsupport::Reply reply;
    reply.contentType = s.contentType;
    reply.body.assign(s.bytes.begin(), s.bytes.end());
    server.route("/" + s.name, reply);
  }
  std::vector<std::string> requests, expected;
  for (const auto& s : samples()) {
    SCOPED_TRACE(s.name);
    const std::string url = server.url("/" + s.name);

    // The second pipeline: network, memory, then the disk once memory is emptied.
    const std::string folder2 = home + "/dr-every-level-" + s.name;
    auto cache2 = DRImageCache::create(fd::String(folder2));
    auto manager2 = makeDRManager(cache2);
    auto load2 = [&] {
      std::vector<DRReport> reports;
      manager2->requestImageWithURL(fd::URL::URLWithString(url), 0, nullptr, nullptr, collect(reports));
      EXPECT_TRUE(pump([&] { return hasFinal(reports); }, 60));
      return reports.empty() ? std::string("nothing") : facts(reports.back().image, levelName(reports.back().from));
    };
    const std::string network2 = load2();
    ASSERT_TRUE(pump([&] { return cache2->containsImageForKey(fd::String(url), DRImageCacheTypeDisk); }, 30));
    ASSERT_TRUE(pump([&] { return cache2->containsImageForKey(fd::String(url), DRImageCacheTypeMemory); }, 30));
    const std::string memory2 = load2();
    cache2->memoryCache()->removeAllObjects();
    const std::string disk2 = load2();

    // The first pipeline, the same way.
    const std::string name1 = "every-level-" + s.name;
    const std::string folder1 = home + "/caches-" + name1;
    auto cache1 = WIImageCache::create(fd::String(name1), fd::String(folder1));
    auto manager1 = WIWebImageManager::create();
    manager1->setImageCache(cache1);
    manager1->setImageDownloader(WIWebImageDownloader::create());
    const std::string network1 = pipeline1Load(manager1, url);
    const std::string memory1 = pipeline1Load(manager1, url);
    cache1->ioQueue()->sync([] {});
    cache1->clearMemory();
    const std::string disk1 = pipeline1Load(manager1, url);

    // The second pipeline: the file's own pixels at the screen's scale, whatever the bitmap
    // holds (the first one gives pictures other than GIFs the scale of their key).
    const double scale = gfx::mainScreenScale();
    const int width = std::stoi(s.name.substr(s.name.find_first_of("0123456789")));
    std::ostringstream points;
    points.precision(17);
    points << " " << width / scale << "x";
    EXPECT_NE(network2.find(points.str()), std::string::npos) << network2;

    EXPECT_EQ(network2.rfind("network ", 0), 0u) << network2;
    EXPECT_EQ(memory2, "memory " + withoutLevel(network2));
    EXPECT_EQ(disk2, "disk " + withoutLevel(network2));
    EXPECT_EQ(network1.rfind("network ", 0), 0u) << network1;
    EXPECT_EQ(memory1, "memory " + withoutLevel(network1));
    EXPECT_EQ(disk1, "disk " + withoutLevel(network1));

    requests.push_back("2 " + folder2 + " - " + url);
    expected.push_back("disk " + withoutLevel(network2));
    requests.push_back("1 " + folder1 + " " + name1 + " " + url);
    expected.push_back("disk " + withoutLevel(network1));
  }
  const auto answers = readInAFreshProcess(requests);
  ASSERT_EQ(answers.size(), requests.size());
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], expected[i]) << requests[i];
}

}  // namespace every_level
}  // namespace imagetest

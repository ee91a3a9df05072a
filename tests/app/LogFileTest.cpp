// The log file cannot be filled by what servers send: entries are cut to their bound on a
// character boundary, and the file rolls over to one older file before it passes its bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/launch/KDLogFile.h"
#include "app/service/LogDescription.h"
#include "platform/foundation/text/StringObject.h"
#include "platform/foundation/values/Array.h"
#include "platform/foundation/values/Dictionary.h"
#include "platform/foundation/values/Number.h"

namespace {

using app::KDLogFile;
namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kd-logfile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

/// True when `text` is well-formed UTF-8: it survives a round trip through the text type,
/// which turns broken sequences into U+FFFD.
bool wellFormed(const std::string& text) { return fd::String(std::string_view(text)).utf8() == text; }

std::string repeated(const std::string& unit, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += unit;
  return s;
}

TEST_F(LogFileTest, EntriesAreCutToTheirBoundOnCharacterBoundaries) {
  struct Case {
    const char* name;
    std::string message;
    bool cut;
  };
  const size_t bound = 200;
  const Case cases[] = {
      {"short", "content service http://127.0.0.1:8080", false},
      {"exactly the bound", std::string(bound, 'a'), false},
      {"one over the bound", std::string(bound + 1, 'a'), true},
      {"a megabyte of ASCII", std::string(1 << 20, 'x'), true},
      {"three-byte characters", repeated("新闻", 5000), true},
      {"emoji, four bytes and a surrogate pair each", repeated("😀", 5000), true},
      {"emoji sequences with joiners", repeated("👩‍👩‍👧‍👦", 3000), true},
      {"combining marks", repeated("e\xCC\x81\xCC\x82", 10000), true},
      {"fewer units than the bound but more bytes", repeated("新", bound - 10), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fd::String message(std::string_view(c.message));
    std::string entry = KDLogFile::entryText(message, bound);
    EXPECT_LE(entry.size(), bound);
    EXPECT_TRUE(wellFormed(entry));
    if (!c.cut) {
      EXPECT_EQ(entry, c.message);
      continue;
    }
    EXPECT_NE(entry.find("characters in all]"), std::string::npos) << entry;
    EXPECT_NE(entry.find(std::to_string(message.length())), std::string::npos) << entry;
    // What is kept is the start of the message.
    std::string kept = entry.substr(0, entry.find(" ... [cut"));
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(c.message.compare(0, kept.size(), kept), 0);
  }
}

TEST_F(LogFileTest, TheFileRollsOverBeforeItPassesItsBound) {
  const fs::path path = dir_ / "kdapp.log";
  const size_t entryBound = 256;
  const int64_t fileBound = 4096;
  KDLogFile log;
  ASSERT_TRUE(log.open(path.string(), entryBound, fileBound));
  // Far more than both files hold, in entries of every length up to well past the bound.
  for (int i = 0; i < 2000; ++i) {
    std::string body = "entry " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 37 % 900), 'z');
    log.write(fd::String(body));
  }
  ASSERT_TRUE(fs::exists(path));
  ASSERT_TRUE(fs::exists(path.string() + ".1"));
  EXPECT_LE(static_cast<int64_t>(fs::file_size(path)), fileBound);
  EXPECT_LE(static_cast<int64_t>(fs::file_size(path.string() + ".1")), fileBound);
  // Only the two files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
  std::string current = read(path);
  // The newest entry is in the current file, whole lines only.
  EXPECT_NE(current.find("entry 1999 "), std::string::npos);
  std::istringstream lines(current);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), entryBound);
    EXPECT_EQ(line.rfind("entry ", 0), 0u) << line;
  }
}

TEST_F(LogFileTest, AnOversizedFileFromAnEarlierRunIsMovedAsideWhenOpened) {
  const fs::path path = dir_ / "kdapp.log";
  {
    std::ofstream old(path, std::ios::binary);
    old << std::string(100000, 'o');
  }
  KDLogFile log;
  ASSERT_TRUE(log.open(path.string(), 256, 4096));
  log.write("fresh");
  EXPECT_EQ(read(path), "fresh\n");
  EXPECT_EQ(fs::file_size(path.string() + ".1"), 100000u);
  // A file within its bound is appended to.
  KDLogFile again;
  ASSERT_TRUE(again.open(path.string(), 256, 4096));
  again.write("second");
  EXPECT_EQ(read(path), "fresh\nsecond\n");
}

TEST_F(LogFileTest, AFolderThatCannotBeWrittenIsRefused) {
  KDLogFile log;
  EXPECT_FALSE(log.open((dir_ / "missing" / "kdapp.log").string()));
  log.write("nowhere");  // harmless
}

TEST(LogDescription, SmallAnswersAreDescribedLargeOnesNamed) {
  auto small = fd::Dictionary::withStrings({{"status", fd::Number::numberWithInt(200)},
                                            {"info", fd::box(fd::String("成功"))}});
  EXPECT_EQ(app::describeForLog(small), small->description());
  EXPECT_EQ(app::describeForLog(nullptr), fd::String("(null)"));

  auto bigText = fd::Dictionary::withStrings({{"title", fd::box(fd::String(std::string(1 << 20, 'x')))}});
  auto manyItems = fd::MutableArray::create();
  for (int i = 0; i < 200000; ++i) manyItems->addObject(fd::Number::numberWithInt(i));
  rt::Id deep = fd::Number::numberWithInt(1);
  for (int i = 0; i < 1000; ++i) deep = fd::Array::create({deep});
  struct Case {
    const char* name;
    rt::Id object;
  };
  const Case large[] = {{"one long string", bigText}, {"many small items", manyItems}, {"nested deep", deep}};
  for (const auto& c : large) {
    SCOPED_TRACE(c.name);
    fd::String line = app::describeForLog(c.object);
    EXPECT_LT(line.length(), 200u);
    EXPECT_TRUE(line.contains("not written out")) << line.utf8();
  }
  // Within the budget the description is whole; past it, named.
  auto edge = fd::box(fd::String(std::string(1000, 'y')));
  EXPECT_EQ(app::describeForLog(edge, 1100), edge->description());
  EXPECT_TRUE(app::describeForLog(edge, 900).contains("not written out"));
}

}  // namespace

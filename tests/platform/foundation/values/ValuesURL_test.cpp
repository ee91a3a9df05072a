// URLs: validity, components, reference resolution, path operations, file URLs.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/values/Set.h"
#include "platform/foundation/net/URL.h"

// A namespace of its own: test programs compile several files as one.
namespace values_url_test {

using namespace fd;

TEST(ValuesURL, ValidityRules) {
  for (const char* good : {"http://example.com", "https://a.b/c?d=e#f", "mailto:someone@example.com", "relative/path",
                           "/abs", "?q", "#frag", "http://[::1]:8080/x", "http://a/%E4%B8%AD", "http://a:/x",
                           "http://user:pw@host:65535/"}) {
    EXPECT_TRUE(URL::URLWithString(good)) << good;
  }
  for (const char* bad : {"", "http://exa mple.com", "http://a/b c", "http://a/%zz", "http://a/%4", "http://a:80x/",
                          "http://a:123456/", "http://a/\xe4\xb8\xad", "http://a/b#c#d", "http://a/<b>", "http://a/\"q\"",
                          "http://[::1/", "http://a/{x}", "http://a/b|c", " http://a"}) {
    EXPECT_EQ(URL::URLWithString(bad), nullptr) << bad;
  }
}

TEST(ValuesURL, Components) {
  auto u = URL::URLWithString("https://us%20er:p%40ss@Example.com:8443/a/b%20c/file.tar.gz/?x=1&y=%E4%B8%AD&z&=v#top");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->host(), "Example.com");
  EXPECT_EQ(u->port(), 8443);
  EXPECT_EQ(u->user(), "us er");
  EXPECT_EQ(u->password(), "p@ss");
  EXPECT_EQ(u->path(), "/a/b c/file.tar.gz");
  EXPECT_EQ(u->percentEncodedPath(), "/a/b%20c/file.tar.gz/");
  EXPECT_TRUE(u->hasDirectoryPath());
  EXPECT_EQ(u->lastPathComponent(), "file.tar.gz");
  EXPECT_EQ(u->pathExtension(), "gz");
  EXPECT_EQ(u->query(), "x=1&y=%E4%B8%AD&z&=v");
  EXPECT_EQ(u->fragment(), "top");
  EXPECT_EQ(u->queryItems(), (std::vector<URLQueryItem>{{"x", String("1")}, {"y", String(u"中")}, {"z", std::nullopt},
                                                        {"", String("v")}}));
  EXPECT_FALSE(u->isFileURL());
  EXPECT_EQ(u->description(), u->absoluteString());

  struct Case {
    const char* text;
    const char* path;
    std::optional<String> query;
    const char* last;
  };
  const Case cases[] = {
      {"http://host", "", std::nullopt, ""},
      {"http://host/", "/", std::nullopt, "/"},
      {"http://host/a?", "/a", String(""), "a"},
      {"http://host/a/b/?q=1", "/a/b", String("q=1"), "b"},
      {"http://host/a.png?x#y", "/a.png", String("x"), "a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = URL::URLWithString(c.text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->path(), c.path);
    EXPECT_EQ(v->query(), c.query);
    EXPECT_EQ(v->lastPathComponent(), c.last);
    EXPECT_EQ(v->absoluteString(), c.text);  // spelling kept
  }
  EXPECT_EQ(URL::URLWithString("http://host")->port(), std::nullopt);
  EXPECT_EQ(URL::URLWithString("file:///tmp/x")->host(), std::nullopt);
  EXPECT_EQ(URL::URLWithString("http://[::1]:80/")->host(), "::1");
  EXPECT_EQ(URL::URLWithString("http://h/")->user(), std::nullopt);
}

TEST(ValuesURL, ResolutionAgainstABase) {
  // The reference resolution examples of RFC 3986, section 5.4.
  auto base = URL::URLWithString("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  struct Case {
    const char* ref;
    const char* resolved;
  };
  const Case cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    auto u = URL::URLWithString(c.ref, base);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->absoluteString(), c.resolved);
    EXPECT_EQ(u->relativeString(), c.ref);
    EXPECT_EQ(u->baseURL().get(), base.get());
    EXPECT_EQ(u->absoluteURL()->absoluteString(), c.resolved);
  }
  auto rel = URL::URLWithString("img/a%20b.png?x=1", URL::URLWithString("http://h/news/list"));
  EXPECT_EQ(rel->path(), "/news/img/a b.png");
  EXPECT_EQ(rel->host(), "h");
  EXPECT_EQ(URL::URLWithString("bad path", base), nullptr);
}

TEST(ValuesURL, PathOperations) {
  struct Case {
    const char* url;
    const char* component;
    const char* appended;
  };
  const Case cases[] = {
      {"http://a/b", "", "http://a/b/"},
      {"http://a/b/", "", "http://a/b/"},
      {"http://a/b", "c", "http://a/b/c"},
      {"http://a/b/", "c d", "http://a/b/c%20d"},
      {"http://a", "c", "http://a/c"},
      {"http://a/b?q=1", "c", "http://a/b/c?q=1"},
      {"http://a/b", "x?#%", "http://a/b/x%3F%23%25"},
      {"http://a/b", "中", "http://a/b/%E4%B8%AD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(URL::URLWithString(c.url)->URLByAppendingPathComponent(c.component)->absoluteString(), c.appended);
  }
  EXPECT_EQ(URL::URLWithString("http://a/b")->URLByAppendingPathComponent("c", true)->absoluteString(), "http://a/b/c/");
  EXPECT_EQ(URL::URLWithString("http://a/b/c")->URLByDeletingLastPathComponent()->absoluteString(), "http://a/b/");
  EXPECT_EQ(URL::URLWithString("http://a/b/c/")->URLByDeletingLastPathComponent()->absoluteString(), "http://a/b/");
  EXPECT_EQ(URL::URLWithString("http://a/f.txt")->URLByDeletingPathExtension()->absoluteString(), "http://a/f");
  EXPECT_EQ(URL::URLWithString("http://a/f")->URLByAppendingPathExtension("gz")->absoluteString(), "http://a/f.gz");
  EXPECT_EQ(URL::URLWithString("http://a/b/./c/../d")->standardized()->absoluteString(), "http://a/b/d");
}

TEST(ValuesURL, FileURLs) {
  auto f = URL::fileURLWithPath("/tmp/a b/中.txt", false);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->absoluteString(), "file:///tmp/a%20b/%E4%B8%AD.txt");
  EXPECT_TRUE(f->isFileURL());
  EXPECT_EQ(f->path(), "/tmp/a b/中.txt");
  EXPECT_EQ(f->pathExtension(), "txt");
  EXPECT_EQ(URL::fileURLWithPath("/tmp/dir", true)->absoluteString(), "file:///tmp/dir/");
  auto dir = std::filesystem::temp_directory_path() / "kd_values_url_dir";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(URL::fileURLWithPath(String(dir.string()))->hasDirectoryPath());  // asks the file system
  std::filesystem::remove(dir);
  auto rel = URL::fileURLWithPath("some/file", false);
  EXPECT_TRUE(rel->path().isAbsolutePath());
  EXPECT_TRUE(rel->path().hasSuffix("/some/file"));
  EXPECT_TRUE(URL::URLWithString("FILE:///x")->isFileURL());
}

TEST(ValuesURL, EqualityAndCopies) {
  auto a = URL::URLWithString("http://a/b");
  EXPECT_TRUE(a->isEqual(URL::URLWithString("http://a/b")));
  EXPECT_EQ(a->hash(), URL::URLWithString("http://a/b")->hash());
  EXPECT_FALSE(a->isEqual(URL::URLWithString("http://a/b/")));
  EXPECT_TRUE(a->isEqual(URL::URLWithString("b", URL::URLWithString("http://a/c"))));
  EXPECT_EQ(a->copy().get(), a.get());
  auto s = Set::create({a, URL::URLWithString("http://a/b"), URL::URLWithString("http://a/c")});
  EXPECT_EQ(s->count(), 2u);
  EXPECT_EQ(a->className(), "NSURL");
}

}  // namespace values_url_test

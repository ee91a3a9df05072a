// The text lab's editor in a real window on a private X server, driven as a desktop user drives
// it: xdotool types, presses keys and clicks through the X server while the window goes on
// drawing.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/threads/RunLoop.h"
#include "platform/foundation/threads/RunLoopDriver.h"
#include "platform/foundation/threads/RunLoopObserver.h"
#include "platform/ui/host/Application.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/host/InputMethodBus.h"
#include "platform/ui/input/Keyboard.h"
#include "platform/ui/input/menu/MenuController.h"
#include "platform/ui/input/pasteboard/Pasteboard.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Slowdown.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/tools/text-lab/GtkTextViewBeside.h"
#include "tests/tools/text-lab/KeyboardLocks.h"
#include "tools/text-lab/TLLabDelegate.h"
#include "tools/text-lab/TLLabRun.h"

extern char** environ;

namespace text_lab_desktop_test {

using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "kd-text-lab-desktop";

using testsupport::installed;

/// A shell command run beside the test, so that the window goes on taking events meanwhile.
class Command {
 public:
  explicit Command(const std::string& line) {
    std::string shell = line;
    const char* argv[] = {"/bin/sh", "-c", shell.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = 0;
  }
  ~Command() {
    if (pid_ && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  /// Whether it has ended; `status` is its exit status then.
  bool finished() {
    if (!pid_) return true;
    if (done_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return done_;
  }
  int status() const { return pid_ ? status_ : -1; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  bool done_ = false;
  int status_ = -1;
};

class TextLabDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.installed()) GTEST_SKIP() << "Xvfb is not installed";
    if (!installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(display_.started()) << "Xvfb did not start";
    // Real time: the X server delivers events when it does.
    fd::RunLoopDriver::reset();
    saved_ = ui::Pasteboard::generalPasteboard()->items();
  }
  void TearDown() override {
    if (host_) host_->close();
    host_.reset();
    ui::Keyboard::sharedKeyboard()->hide();
    ui::MenuController::sharedMenuController()->setMenuVisible(false);
    ui::Keyboard::sharedKeyboard()->setStyle(ui::KeyboardStyle::Simulated);
    ui::Application::sharedApplication()->resetForTesting();
    ui::Pasteboard::generalPasteboard()->setItems(saved_);
  }

  /// Opens the lab on its editor, editing `text` with the caret at its end.
  void openEditor(const char* text) {
    textlab::TLLabOptions options;
    options.keyboard = "none";
    ASSERT_TRUE(textlab::launchTextLab(options));
    lab_ = textlab::TLLabDelegate::current();
    ASSERT_TRUE(lab_);
    host_ = std::make_unique<ui::WindowHost>();
    std::string error;
    ASSERT_TRUE(host_->open(kTitle, 1, &error)) << error;
    host_->run(0.2);
    host_->tap({281, 642});
    host_->run(0.2);
    ASSERT_EQ(lab_->tabs()->selectedIndex(), 1);
    view_ = lab_->editorPage()->textView();
    view_->setText(rt::String(text));
    host_->tap({187, 300});
    ASSERT_TRUE(pumpUntil([&] { return view_->isFirstResponder(); }, 5));
    view_->setSelectedTextRange(text::DRTextRange::rangeWithRange({view_->text().length(), 0}));
    host_->run(0.1);
    // The window has the keyboard focus, as a user's click would give it.
    ASSERT_TRUE(xdotool(std::string("search --sync --name '^") + kTitle + "$' windowfocus --sync"));
  }

  /// Pumps the window until `done` answers true or `seconds` pass.
  bool pumpUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      host_->run(0.01);
    }
    return true;
  }

  /// Runs a shell command while the window keeps taking events; true when it succeeded.
  bool run(const std::string& line, double seconds = 60) {
    Command command(line);
    bool ended = pumpUntil([&] { return command.finished(); }, seconds);
    return ended && command.status() == 0;
  }
  bool xdotool(const std::string& args, double seconds = 60) { return run("xdotool " + args, seconds); }

  /// Window (and X screen) pixels of a point in the editor's text container.
  gfx::Point onScreen(gfx::Point inContainer) {
    return view_->containerView()->convertPointToView(inContainer, nullptr);
  }
  gfx::Rect caretRect(uint64_t offset, ui::TextAffinity affinity = ui::TextAffinity::Forward) {
    return view_->caretRectForPosition(text::DRTextPosition::positionWithOffset(static_cast<int64_t>(offset), affinity));
  }
  /// A click through the X server at a point in the editor's text container.
  bool click(gfx::Point inContainer) {
    gfx::Point p = onScreen(inContainer);
    return xdotool(std::string("search --sync --name '^") + kTitle + "$' mousemove --window %1 " +
                   std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y)) + " click 1");
  }

  testsupport::XvfbDisplay display_;
  std::vector<ui::PasteboardItem> saved_;
  Ref<textlab::TLLabDelegate> lab_;
  std::unique_ptr<ui::WindowHost> host_;
  Ref<textview::DUDaviDira> view_;
};

}  // namespace text_lab_desktop_test

using namespace text_lab_desktop_test;

// Latin typed as fast as a tool can send it arrives exactly once each, in order, as in a GTK
// entry: the window reads its connection as soon as it has something.
TEST_F(TextLabDesktopTest, FastLatinTypingArrivesExactlyOnce) {
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  const std::string sentence = "The quick brown fox jumps over the lazy dog, 42 times! (Pack my box: 5 dozen jugs?) ";
  std::string expected;
  for (int delay : {0, 10}) {
    SCOPED_TRACE("typed with " + std::to_string(delay) + " ms between keys");
    const std::string typed = sentence + sentence;
    ASSERT_TRUE(xdotool("type --delay " + std::to_string(delay) + " '" + typed + "'"));
    expected += typed;
    const uint64_t length = rt::String(expected).length();
    pumpUntil([&] { return view_->text().length() >= length; }, 10);
    host_->run(0.2);  // nothing more comes
    ASSERT_EQ(view_->text().utf8(), expected);
  }
}

// Keys and text that wait when the window reads them are all applied before one layout and
// one frame, each as if typed alone: the text, the caret and the undo step come out as from
// typing one by one.
TEST_F(TextLabDesktopTest, WaitingKeysAreAppliedBeforeOneLayout) {
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  host_->run(0.2);
  std::string expected;
  auto pushText = [&](const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8.c_str());
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    expected += utf8;
  };
  auto pushKey = [&](SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  for (int i = 0; i < 300; ++i) pushText(std::string(1, char('a' + i % 26)));
  pushKey(SDLK_BACKSPACE);
  expected.pop_back();
  for (const char* word : {" \u4E2D\u6587", " \U0001F600", " end"}) pushText(word);
  const uint64_t layouts = view_->layoutCount();
  host_->pump();
  EXPECT_EQ(view_->text().utf8(), expected);
  EXPECT_EQ(view_->selectedRange(), (rt::Range{view_->text().length(), 0}));
  EXPECT_LE(view_->layoutCount() - layouts, 2u) << "a layout for the deletion, one at the end";
  // The caret is in view at the end of the text.
  const gfx::Rect caret = view_->selectionView()->caretRect();
  const gfx::Rect shown = {view_->contentOffset(), view_->bounds().size};
  EXPECT_TRUE(gfx::RectContainsRect(shown, view_->selectionView()->convertRectToView(caret, view_.get())))
      << "caret at " << caret.origin.y;
  // One run of typing: one undo step takes it all.
  ASSERT_TRUE(xdotool("key --delay 30 ctrl+z"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text().isEmpty(); }, 5)) << view_->text().utf8();
}

// The window reads the keys the X server sends to it and nothing more: no record of the
// display's keys (every application's, passwords included) is asked for, and the record
// extension's library is neither linked nor loaded.
TEST_F(TextLabDesktopTest, NothingRecordsTheDisplaysKeys) {
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  ASSERT_TRUE(xdotool("type --delay 10 'typed'"));
  ASSERT_TRUE(pumpUntil([&] { return view_->text() == rt::String("typed"); }, 5));
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "XRecordCreateContext"), nullptr) << "the record extension is loaded";
  std::vector<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name) static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &loaded);
  for (const auto& name : loaded) EXPECT_EQ(name.find("libXtst"), std::string::npos) << name;
  // Nor does any source of the programs or their build name it.
  namespace fs = std::filesystem;
  const fs::path top(KD_SOURCE_DIR);
  std::vector<fs::path> files = {top / "CMakeLists.txt", top / "scripts" / "packages.txt"};
  for (const char* dir : {"platform", "app", "tools", "textview", "text", "base", "widgets", "image", "anim", "net",
                          "cache", "cmake"}) {
    if (!fs::exists(top / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top / dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  ASSERT_GT(files.size(), 100u);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* word : {"XRecord", "extensions/record.h", "xcb_record", "xtst", "Xtst"})
      EXPECT_EQ(body.find(word), std::string::npos) << file << " names " << word;
  }
}

// End and Shift+End from the start of a wrapped line go to that line's end, where the caret
// stays on the line (not at the start of the next).
TEST_F(TextLabDesktopTest, EndFromTheStartOfAWrappedLineGoesToItsEnd) {
  ASSERT_NO_FATAL_FAILURE(
      openEditor("Wrapped lines: the quick brown fox jumps over the lazy dog, and the lazy dog sleeps on in the "
                 "sun while the fox runs off across the field and far away."));
  // Where the lines wrap: the caret drops to a lower line.
  std::vector<uint64_t> starts;
  const uint64_t length = view_->text().length();
  double lastY = NAN;
  for (uint64_t i = 0; i <= length; ++i) {
    double y = caretRect(i).origin.y;
    if (!std::isnan(lastY) && y > lastY + 1) starts.push_back(i);
    lastY = y;
  }
  ASSERT_GE(starts.size(), 2u) << "the text wraps at least twice";
  const uint64_t second = starts[0], third = starts[1];
  const gfx::Rect lineStart = caretRect(second);

  // A click at the start of the second line puts the caret there.
  ASSERT_TRUE(click({lineStart.origin.x + 1, lineStart.origin.y + lineStart.size.height / 2}));
  ASSERT_TRUE(pumpUntil([&] { return view_->selectedRange() == rt::Range{second, 0}; }, 5))
      << view_->selectedRange().location;
  ASSERT_TRUE(xdotool("key --delay 30 End"));
  ASSERT_TRUE(pumpUntil([&] { return view_->selectedRange() == rt::Range{third, 0}; }, 5))
      << view_->selectedRange().location;
  EXPECT_NEAR(view_->selectionView()->caretRect().origin.y, lineStart.origin.y, 1) << "on the second line";
  EXPECT_GT(view_->selectionView()->caretRect().origin.x, lineStart.origin.x + 100);

  // Back to its start; Shift+End selects the line.
  ASSERT_TRUE(xdotool("key --delay 30 Home"));
  ASSERT_TRUE(pumpUntil([&] { return view_->selectedRange() == rt::Range{second, 0}; }, 5))
      << view_->selectedRange().location;
  ASSERT_TRUE(xdotool("key --delay 30 shift+End"));
  EXPECT_TRUE(pumpUntil([&] { return view_->selectedRange() == rt::Range{second, third - second}; }, 5))
      << view_->selectedRange().location << "+" << view_->selectedRange().length;
}

// The desktop's usual editing keys reach the editor's own actions.
TEST_F(TextLabDesktopTest, DesktopKeysRedoCopyPasteAndHideTheMenu) {
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  auto menu = ui::MenuController::sharedMenuController();
  ASSERT_TRUE(xdotool("type --delay 20 'one two'"));
  ASSERT_TRUE(pumpUntil([&] { return view_->text() == rt::String("one two"); }, 5));
  ASSERT_TRUE(xdotool("key --delay 30 ctrl+z"));
  ASSERT_TRUE(pumpUntil([&] { return view_->text().isEmpty(); }, 5));
  ASSERT_TRUE(xdotool("key --delay 30 ctrl+y"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == rt::String("one two"); }, 5)) << "Ctrl+Y redoes";

  // Ctrl+Insert copies the selection, Shift+Insert pastes it.
  ASSERT_TRUE(xdotool("key --delay 30 ctrl+shift+Left ctrl+Insert End"));
  ASSERT_TRUE(pumpUntil([&] { return view_->selectedRange() == rt::Range{7, 0}; }, 5));
  char* clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "two");
  SDL_free(clip);
  ASSERT_TRUE(xdotool("key --delay 30 shift+Insert"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == rt::String("one twotwo"); }, 5)) << "Shift+Insert pastes";

  // Two clicks on the caret show the edit menu; Escape hides it, and the next click shows it
  // again.
  const gfx::Rect caret = view_->selectionView()->caretRect();
  const gfx::Point onCaret{caret.origin.x + caret.size.width / 2, caret.origin.y + caret.size.height / 2};
  auto clickCaret = [&] { return click(onCaret); };
  ASSERT_TRUE(clickCaret());
  if (!pumpUntil([&] { return menu->isMenuVisible(); }, 1)) {
    ASSERT_TRUE(clickCaret());
  }
  ASSERT_TRUE(pumpUntil([&] { return menu->isMenuVisible(); }, 5));
  ASSERT_TRUE(xdotool("key --delay 30 Escape"));
  EXPECT_TRUE(pumpUntil([&] { return !menu->isMenuVisible(); }, 5)) << "Escape hides the menu";
  host_->run(0.3);
  ASSERT_TRUE(clickCaret());
  EXPECT_TRUE(pumpUntil([&] { return menu->isMenuVisible(); }, 5)) << "a click on the caret shows it again";

  // A paste from the keyboard moves the caret: the menu does not stay where it was.
  const gfx::Rect before = menu->menuFrame();
  ASSERT_TRUE(xdotool("key --delay 30 ctrl+v"));
  ASSERT_TRUE(pumpUntil([&] { return view_->text() == rt::String("one twotwotwo"); }, 5));
  host_->run(0.3);
  EXPECT_TRUE(!menu->isMenuVisible() || menu->menuFrame() != before) << "the menu follows the caret or hides";
}

// While the window has no keyboard focus the application is inactive and the caret stays solid.
TEST_F(TextLabDesktopTest, TheCaretStopsBlinkingWhileTheWindowHasNoFocus) {
  ASSERT_NO_FATAL_FAILURE(openEditor("blink"));
  auto caretView = view_->selectionView()->caretView();
  // The lowest opacity the caret shows over `seconds`.
  auto faintest = [&](double seconds) {
    double low = 1;
    pumpUntil([&] {
      low = std::min(low, caretView->alpha());
      return false;
    }, seconds);
    return low;
  };
  ASSERT_TRUE(pumpUntil([&] { return caretView->alpha() < 0.5; }, 3)) << "a focused window's caret blinks";

  // Another window takes the focus.
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, 50, 50, SDL_WINDOW_SHOWN);
  ASSERT_TRUE(other);
  SDL_SetWindowInputFocus(other);
  ASSERT_TRUE(pumpUntil([&] {
    return ui::Application::sharedApplication()->applicationState() != ui::ApplicationState::Active;
  }, 5));
  host_->run(0.3);
  EXPECT_EQ(faintest(1.5), 1) << "solid while the window has no focus";
  EXPECT_TRUE(view_->isFirstResponder());

  ASSERT_TRUE(xdotool(std::string("search --sync --name '^") + kTitle + "$' windowfocus --sync"));
  ASSERT_TRUE(pumpUntil([&] {
    return ui::Application::sharedApplication()->applicationState() == ui::ApplicationState::Active;
  }, 5));
  EXPECT_LT(faintest(1.5), 0.5) << "blinking again with the focus back";
  SDL_DestroyWindow(other);
}

namespace text_lab_desktop_test {

/// The editor typed into through a desktop input method: ibus and its pinyin engine, on a
/// session bus of their own. The case runs in a child process under that bus (the window
/// library looks for the bus once per process).
class TextLabInputMethodTest : public TextLabDesktopTest {
 protected:
  static constexpr const char* kChildVariable = "KD_TEXT_LAB_IBUS_CHILD";
  static bool inChild() { return std::getenv(kChildVariable) != nullptr; }

  /// Runs this case again in a child under a private session bus, with a home folder of its
  /// own; true when the child passed.
  bool runInChild() {
    const std::string home = "/tmp/kd-text-lab-ibus-" + std::to_string(getpid());
    std::filesystem::create_directories(home);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string report = home + "/report.json";
    Command child(testsupport::thisProgramAgain(filter, report,
                                                "HOME=" + home + " XDG_CONFIG_HOME=" + home + "/config XDG_CACHE_HOME=" +
                                                    home + "/cache XDG_DATA_HOME=" + home + "/data " + kChildVariable +
                                                    "=1 dbus-run-session --"));
    auto deadline = Clock::now() + std::chrono::seconds(childSeconds_);
    while (!child.finished() && Clock::now() < deadline) usleep(20000);
    bool passed = child.finished() && child.status() == 0 && testsupport::ranAndPassed(report);
    std::filesystem::remove_all(home);
    return passed;
  }

  /// Why the input method cannot be had here; empty when it can.
  static std::string missingInputMethod() {
    for (const char* program : {"ibus-daemon", "ibus", "dbus-run-session", "dbus-update-activation-environment", "dbus-monitor"})
      if (!installed(program)) return std::string(program) + " is not installed";
    if (access("/usr/share/ibus/component/libpinyin.xml", R_OK) != 0) return "ibus-libpinyin is not installed";
    return {};
  }

  /// The composition shown as marked text.
  rt::String markedText() const {
    auto range = view_->markedTextRange();
    return range ? view_->textInRange(range) : rt::String();
  }
  /// Whether a composition of at least `length` characters is shown, converted whole.
  bool converted(size_t length) const {
    rt::String marked = markedText();
    return marked.length() >= length && marked.utf8().find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
  }

  /// Whether the composition shows `length` characters or more and no letter, and then stays
  /// the same for half a second: a loaded engine may still be choosing for the last letters
  /// typed (zhonggu shows as two characters before the o arrives).
  bool settledConversion(size_t length, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (!pumpUntil([&] { return converted(length); }, seconds)) return false;
    for (rt::String before = markedText(); std::chrono::steady_clock::now() < deadline; before = markedText()) {
      host_->run(0.5);
      if (markedText() == before && converted(length)) return true;
    }
    return false;
  }

  /// Starts the input method on this display with its pinyin engine; false when it does not
  /// come up within a few seconds. An open window goes on taking events meanwhile, as it does
  /// while a desktop's input method starts.
  bool startInputMethod(const std::string& engine = "libpinyin") {
    daemon_ = std::make_unique<Command>("exec ibus-daemon --panel=disable --emoji-extension=disable > /dev/null 2>&1");
    auto shell = [&](const std::string& line) { return host_ ? run(line, 20) : std::system(line.c_str()) == 0; };
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      // Setting answers failure even when it worked: the engine in use tells.
      (void)shell("ibus engine " + engine + " > /dev/null 2>&1");
      if (shell("ibus engine 2>/dev/null | grep -qxF " + engine)) return true;
      if (host_) host_->run(0.2);
      else usleep(200000);
    }
    return false;
  }

  /// Whether this process runs the case: not where the input method is missing (the case is
  /// skipped), nor in the test program itself, which runs it in a child and takes its result.
  bool runsHere() {
    if (std::string why = missingInputMethod(); !why.empty()) {
      [&] { GTEST_SKIP() << why; }();
      return false;
    }
    if (inChild()) {
      // Programs the session bus starts on demand (ibus's portal, which the window library's
      // own client asks for) run on this display, as in a desktop session.
      EXPECT_EQ(std::system("dbus-update-activation-environment DISPLAY > /dev/null 2>&1"), 0);
      return true;
    }
    EXPECT_TRUE(runInChild()) << "the case failed under its own session bus (its output is above)";
    return false;
  }
  /// The engine's first keys after it starts can be answered late: one phrase composed and
  /// cancelled first, so that it has loaded its tables.
  void composeAndCancelAPhrase() {
    ASSERT_TRUE(xdotool("type --delay 30 nihao"));
    ASSERT_TRUE(pumpUntil([&] { return converted(2); }, 15)) << "the engine composes: " << markedText().utf8();
    ASSERT_TRUE(xdotool("key --delay 30 Escape"));
    ASSERT_TRUE(pumpUntil([&] { return !view_->markedTextRange(); }, 5));
  }
  void startInputMethodAndOpenEditor() {
    ASSERT_TRUE(startInputMethod()) << "ibus did not start with its pinyin engine";
    ASSERT_NO_FATAL_FAILURE(openEditor(""));
  }
  void TearDown() override {
    TextLabDesktopTest::TearDown();  // the window first, then the input method
    daemon_.reset();
  }

  std::unique_ptr<Command> daemon_;
  int childSeconds_ = 120;  // the longest the case may take in its child
};

}  // namespace text_lab_desktop_test

// A pinyin phrase of twenty characters is shown whole while it is composed (not only its last
// few characters), and the same characters are typed when it is committed.
TEST_F(TextLabInputMethodTest, ALongPinyinCompositionShowsWhole) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  // Ends a composition unconverted and empties the editor.
  auto cancel = [&] {
    ASSERT_TRUE(xdotool("key --delay 30 Escape"));
    ASSERT_TRUE(pumpUntil([&] { return !view_->markedTextRange(); }, 5)) << "Escape cancels the composition";
    view_->setText(rt::String());
    host_->run(0.2);
  };
  // SDL waits 300 ms for the engine's answer to a key and otherwise types the key as a plain
  // letter too; the engine's first keys after it starts have taken longer on a busy machine.
  // One phrase composed and cancelled first.
  ASSERT_TRUE(xdotool("type --delay 30 nihao"));
  ASSERT_TRUE(pumpUntil([&] { return converted(2); }, 15)) << "the engine composes: " << markedText().utf8();
  ASSERT_NO_FATAL_FAILURE(cancel());

  // Twenty syllables, one character each.
  const std::string pinyin = "zhongguorenmindaxuedexueshengmenzaitushuguanlihennulixuexi";
  rt::String marked;
  for (int attempt = 1;; ++attempt) {
    ASSERT_TRUE(xdotool("type --delay 30 " + pinyin));
    // Converted whole: no pinyin letters left.
    pumpUntil([&] { return converted(20); }, 10);
    host_->run(0.3);
    marked = markedText();
    if (view_->text() == marked || attempt == 3) break;
    // A key the engine answered late was typed as a letter as well (above): not this case's
    // concern, so the phrase is typed again.
    std::cerr << "attempt " << attempt << " typed beside the composition: " << view_->text().utf8() << "\n";
    ASSERT_NO_FATAL_FAILURE(cancel());
  }
  EXPECT_EQ(marked.length(), 20u) << marked.utf8();
  EXPECT_EQ(view_->text(), marked) << "the composition is all the text";
  ASSERT_TRUE(xdotool("key --delay 30 space"));
  EXPECT_TRUE(pumpUntil([&] { return !view_->markedTextRange() && view_->text().length() >= 20; }, 5));
  host_->run(0.2);
  EXPECT_EQ(view_->text().utf8(), marked.utf8()) << "the characters composed are the ones typed";
}

// Ctrl, alone or with a shortcut's letter, pressed while a phrase is composed goes to the input
// method as the composition's other keys do, and leaves no modifier held behind it: the next
// letter extends the composition, Escape cancels it, the next phrase composes, and the text
// and the undo steps are the ones shown.
TEST_F(TextLabInputMethodTest, CtrlDuringACompositionLosesNoLaterKey) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  const rt::String hello("\u4F60\u597D");  // nihao
  auto type = [&](const char* keys) { return xdotool(std::string("type --delay 30 ") + keys); };
  auto key = [&](const char* keys) { return xdotool(std::string("key --delay 30 ") + keys); };
  ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());

  for (const char* ctrl : {"ctrl", "ctrl+a", "ctrl+c", "ctrl+z"}) {
    SCOPED_TRACE(std::string(ctrl) + " during the composition");
    view_->setText(rt::String());
    host_->run(0.2);
    ASSERT_TRUE(type("nihao"));
    ASSERT_TRUE(pumpUntil([&] { return converted(2); }, 10)) << markedText().utf8();
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(pumpUntil([&] { return !view_->markedTextRange() && view_->text() == hello; }, 5)) << view_->text().utf8();

    // The composition is read once the engine has answered every letter (its first candidate
    // for the whole phrase): on a busy machine the last letters are answered late.
    const rt::String composed("\u5317\u4EAC");  // beijing
    ASSERT_TRUE(type("beijing"));
    ASSERT_TRUE(pumpUntil([&] { return markedText() == composed; }, 10)) << markedText().utf8();
    host_->run(0.3);
    ASSERT_TRUE(key(ctrl));
    host_->run(0.3);
    EXPECT_EQ(view_->text(), hello + composed) << "the input method took the key: " << view_->text().utf8();
    EXPECT_EQ(markedText(), composed);
    EXPECT_EQ(view_->selectedRange(), (rt::Range{hello.length() + composed.length(), 0}));

    // The next letter is the composition's.
    ASSERT_TRUE(type("x"));
    EXPECT_TRUE(pumpUntil([&] { return view_->markedTextRange() && markedText() != composed; }, 5))
        << "x extends the composition: " << view_->text().utf8();
    host_->run(0.2);
    EXPECT_TRUE(view_->text().utf8().rfind(hello.utf8(), 0) == 0) << view_->text().utf8();
    EXPECT_EQ(view_->text().length(), hello.length() + markedText().length()) << view_->text().utf8();

    // Escape cancels it, and the next phrase composes after the committed one.
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(pumpUntil([&] { return !view_->markedTextRange(); }, 5));
    host_->run(0.2);
    EXPECT_EQ(view_->text(), hello);
    const rt::String country("\u4E2D\u56FD");  // zhongguo
    ASSERT_TRUE(type("zhongguo"));
    EXPECT_TRUE(pumpUntil([&] { return markedText() == country; }, 10)) << "zhongguo composes: " << view_->text().utf8();
    EXPECT_EQ(view_->text(), hello + country);
    ASSERT_TRUE(key("space"));
    EXPECT_TRUE(pumpUntil([&] { return !view_->markedTextRange(); }, 5));
    host_->run(0.2);
    EXPECT_EQ(view_->text(), hello + country);
    EXPECT_EQ(view_->selectedRange(), (rt::Range{view_->text().length(), 0}));

    // Undo takes back typed text, never brings back text that was not shown.
    ASSERT_TRUE(key("ctrl+z"));
    host_->run(0.3);
    EXPECT_TRUE(view_->text() == hello || view_->text().isEmpty()) << "after one undo: " << view_->text().utf8();
    if (HasFailure()) break;
  }
}

// A shortcut the input method leaves to the editor during a composition (the pinyin engine
// leaves Shift+Insert) ends the composition as shown and resets the input method before it
// acts: the paste goes after the composed characters, the next letters start a composition of
// their own, and nothing is typed twice.
TEST_F(TextLabInputMethodTest, AShortcutTheInputMethodLeavesEndsTheComposition) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  auto type = [&](const char* keys) { return xdotool(std::string("type --delay 30 ") + keys); };
  auto key = [&](const char* keys) { return xdotool(std::string("key --delay 30 ") + keys); };
  const rt::String pasted("\u8D34");
  SDL_SetClipboardText(pasted.utf8().c_str());
  ASSERT_TRUE(type("nihao"));
  ASSERT_TRUE(pumpUntil([&] { return converted(2); }, 15)) << "the engine composes: " << markedText().utf8();
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(pumpUntil([&] { return !view_->markedTextRange() && view_->text().length() == 2; }, 5));
  const rt::String hello = view_->text();
  ASSERT_TRUE(type("beijing"));
  ASSERT_TRUE(settledConversion(2, 10)) << markedText().utf8();
  const rt::String shown = view_->text();

  ASSERT_TRUE(key("shift+Insert"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == shown + pasted; }, 5)) << view_->text().utf8();
  host_->run(0.2);
  EXPECT_FALSE(view_->markedTextRange()) << "the composition ended as shown";
  EXPECT_EQ(view_->selectedRange(), (rt::Range{view_->text().length(), 0}));
  ASSERT_TRUE(type("zhongguo"));
  EXPECT_TRUE(settledConversion(2, 10)) << "zhongguo composes: " << view_->text().utf8();
  const rt::String country = markedText();
  EXPECT_EQ(view_->text(), shown + pasted + country) << "a composition of its own";
  ASSERT_TRUE(key("space"));
  EXPECT_TRUE(pumpUntil([&] { return !view_->markedTextRange(); }, 5));
  host_->run(0.2);
  EXPECT_EQ(view_->text(), shown + pasted + country);
  EXPECT_EQ(view_->selectedRange(), (rt::Range{view_->text().length(), 0}));
  // Nothing to redo after typing; each undo goes back to text that was shown.
  ASSERT_TRUE(key("ctrl+shift+z"));
  host_->run(0.3);
  EXPECT_EQ(view_->text(), shown + pasted + country) << "redo after typing";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(key("ctrl+z"));
    host_->run(0.3);
    const rt::String now = view_->text();
    EXPECT_TRUE(now == shown + pasted || now == shown || now == hello || now.isEmpty())
        << "after " << i + 1 << " undo: " << now.utf8();
  }
}

// With the loop asleep and nothing else due (the caret held still), the key that ends a
// composition is taken as it comes and the characters the input method commits for it are typed
// at once, not when something else next wakes the loop. The bound (a second on an idle machine)
// grows with how slow the machine is meanwhile; the run lasts longer than the largest bound, so
// that a commit left for the run's end still fails, and ends once the commit is typed.
TEST_F(TextLabInputMethodTest, ACompositionEndedWhileTheLoopSleepsIsTypedAtOnce) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_TRUE(xdotool("type --delay 30 nihao"));
  ASSERT_TRUE(pumpUntil([&] { return converted(2); }, 15)) << "the engine composes";
  host_->run(0.3);  // the last letters' candidates
  // All the text once committed.
  const rt::String whole = view_->text();
  // The caret held still, so that no blink wakes the loop.
  fd::NotificationCenter::defaultCenter()->post(rt::String(ui::UIApplicationWillResignActiveNotification));
  host_->run(0.5);
  pid_t pid = 0;
  const std::string line = "exec xdotool sleep 0.4 key --delay 0 space";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  const auto start = Clock::now();
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::atomic<double> sentAt{-1};
  std::atomic<bool> sent{false};
  std::thread waiter([&] {
    int status = 0;
    waitpid(pid, &status, 0);
    sentAt = since();
    sent = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  });
  constexpr double kBound = 1.0;
  testsupport::Slowdown slowdown;
  double committed = -1;
  auto observer = fd::RunLoopObserver::create(fd::RunLoopBeforeWaiting, true, std::numeric_limits<int64_t>::max(),
                                              [&](fd::RunLoopObserver&, uint32_t) {
                                                if (committed >= 0 || view_->markedTextRange() || view_->text() != whole)
                                                  return;
                                                committed = since();
                                                host_->quit();
                                                fd::RunLoop::mainRunLoop()->stop();
                                              });
  fd::RunLoop::mainRunLoop()->addObserver(observer, rt::String(fd::NSRunLoopCommonModes));
  host_->run(kBound * testsupport::Slowdown::kMost + 2);
  observer->invalidate();
  waiter.join();
  const double factor = slowdown.stop();
  RecordProperty("slowdown", std::to_string(factor));
  ASSERT_TRUE(sent) << "xdotool failed";
  EXPECT_EQ(view_->text().utf8(), whole.utf8());
  ASSERT_GE(committed, 0) << "the commit was not typed while the loop ran";
  RecordProperty("commit_seconds", std::to_string(committed - sentAt));
  EXPECT_LT(committed - sentAt, kBound * factor)
      << "committed " << committed - sentAt << " s after xdotool ended, where a step needing the processor took "
      << factor << " times as long as on an idle machine";
}

namespace text_lab_desktop_test {

/// Programs that keep cores busy beside the test, as a loaded machine does; stopped with it.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) loops_.push_back(std::make_unique<Command>("exec sh -c 'while :; do :; done'"));
  }

 private:
  std::vector<std::unique_ptr<Command>> loops_;
};

/// A count from the environment (for measuring by hand), else `fallback`.
int countFromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

/// Busy loops beside a typing test: half the cores (KD_BUSY_LOOPS to choose).
int busyLoops() { return countFromEnvironment("KD_BUSY_LOOPS", std::max(2, int(std::thread::hardware_concurrency() / 2))); }

}  // namespace text_lab_desktop_test

// Keys the input method lets pass are typed after what it committed for the keys before them,
// however fast they come and however late its answers are: digits between pinyin phrases land
// between the phrases (Space commits each phrase's first candidate), with the cores kept busy.
// KD_TYPING_RUNS and KD_TYPING_DELAYS (milliseconds, comma-separated) measure it further.
TEST_F(TextLabInputMethodTest, KeysReachTheTextInTheOrderTyped) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());

  const rt::String expected("\u4E2D\u56FD2\u5317\u4EAC7");  // zhongguo 2beijing 7
  std::vector<int> delays = {12, 30};
  if (const char* chosen = std::getenv("KD_TYPING_DELAYS")) {
    delays.clear();
    for (std::istringstream in(chosen); in.good();) {
      int delay = 0;
      if (in >> delay) delays.push_back(delay);
      in.ignore(1);
    }
  }
  BusyLoops busy(busyLoops());
  const int runs = countFromEnvironment("KD_TYPING_RUNS", 2);
  for (int delay : delays) {
    int exact = 0;
    for (int run = 1; run <= runs; ++run) {
      SCOPED_TRACE(std::to_string(delay) + " ms a key, run " + std::to_string(run));
      view_->setText(rt::String());
      host_->run(0.1);
      ASSERT_TRUE(xdotool("type --delay " + std::to_string(delay) + " 'zhongguo 2beijing 7'"));
      pumpUntil([&] { return !view_->markedTextRange() && view_->text().length() >= expected.length(); }, 10);
      host_->run(0.3);  // nothing more comes
      if (view_->text() == expected && !view_->markedTextRange()) ++exact;
      EXPECT_EQ(view_->text().utf8(), expected.utf8());
      EXPECT_FALSE(view_->markedTextRange()) << "nothing is left composing";
    }
    std::cerr << delay << " ms a key: " << exact << " of " << runs << " exact\n";
  }
}

// A longer line mixing phrases, letters, Return and digits, typed fast beside busy cores, gives
// what typing it key by key gives (each key answered before the next is pressed), leaves
// nothing composing, and Ctrl+A and Backspace typed after it clear it all.
TEST_F(TextLabInputMethodTest, AMixedLineTypedFastIsTypedAsKeyByKey) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());

  const std::string first = "nihao abc", second = "123zhongguo 2beijing 7shanghai ";
  // Key by key: the window settles after each.
  std::vector<std::string> keys;
  for (char c : first + "\n" + second)
    keys.push_back(c == ' ' ? "space" : c == '\n' ? "Return" : std::string(1, c));
  view_->setText(rt::String());
  host_->run(0.1);
  for (const auto& key : keys) {
    ASSERT_TRUE(xdotool("key " + key));
    host_->run(0.15);
  }
  pumpUntil([&] { return !view_->markedTextRange(); }, 5);
  host_->run(0.3);
  const rt::String expected = view_->text();
  ASSERT_FALSE(view_->markedTextRange()) << "typed key by key, the line ends composing: " << expected.utf8();
  ASSERT_GE(expected.length(), 12u) << expected.utf8();

  BusyLoops busy(busyLoops());
  for (int run = 1, runs = countFromEnvironment("KD_TYPING_RUNS", 1); run <= runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    view_->setText(rt::String());
    host_->run(0.1);
    // The same keys in one burst.
    std::string burst;
    for (const auto& key : keys) burst += " " + key;
    ASSERT_TRUE(xdotool("key --delay 12" + burst));
    pumpUntil([&] { return !view_->markedTextRange() && view_->text().length() >= expected.length(); }, 10);
    host_->run(0.3);
    EXPECT_EQ(view_->text().utf8(), expected.utf8());
    EXPECT_FALSE(view_->markedTextRange()) << "nothing is left composing";
    ASSERT_TRUE(xdotool("key --delay 12 ctrl+a BackSpace"));
    EXPECT_TRUE(pumpUntil([&] { return view_->text().isEmpty(); }, 10)) << "left: " << view_->text().utf8();
    host_->run(0.2);
    EXPECT_TRUE(view_->text().isEmpty()) << view_->text().utf8();
    EXPECT_FALSE(view_->markedTextRange());
  }
}

namespace text_lab_desktop_test {

/// The pid of a child of `parent` whose command name starts with `name`; 0 when none.
pid_t childNamed(pid_t parent, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // pid (comm) state ppid ...
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    int ppid = std::atoi(stat.c_str() + close + 4);
    if (ppid == parent && comm.rfind(name, 0) == 0) return std::atoi(entry.path().filename().c_str());
  }
  return 0;
}

}  // namespace text_lab_desktop_test

// An engine that stops for a while answers late: the keys typed meanwhile wait for its answers
// and come out in the order typed. One that answers nothing for several seconds is given up
// on: its waiting keys are typed as plain keys, none lost, and typing goes on.
TEST_F(TextLabInputMethodTest, KeysWaitForAnEngineThatStopsAWhile) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_TRUE(xdotool("type --delay 30 zhongguo"));
  ASSERT_TRUE(settledConversion(2, 15)) << "the engine composes: " << markedText().utf8();
  const pid_t engine = childNamed(daemon_->pid(), "ibus-engine-lib");
  ASSERT_GT(engine, 0) << "the pinyin engine's process";
  const rt::String country = markedText();

  // Stopped for longer than the window library would wait for an answer.
  ASSERT_EQ(kill(engine, SIGSTOP), 0);
  ASSERT_TRUE(xdotool("type --delay 12 ' 2'"));
  host_->run(1.2);
  EXPECT_EQ(view_->text(), country) << "the keys wait for the engine: " << view_->text().utf8();
  ASSERT_EQ(kill(engine, SIGCONT), 0);
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == country + rt::String("2"); }, 5)) << view_->text().utf8();
  host_->run(0.3);
  EXPECT_EQ(view_->text().utf8(), (country + rt::String("2")).utf8());
  EXPECT_FALSE(view_->markedTextRange());

  // Stopped for good: after a few seconds the key is typed as it is.
  ASSERT_EQ(kill(engine, SIGSTOP), 0);
  ASSERT_TRUE(xdotool("key x"));
  host_->run(1);
  EXPECT_EQ(view_->text(), country + rt::String("2")) << "the key waits a while";
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == country + rt::String("2x"); }, 10)) << view_->text().utf8();
  ASSERT_EQ(kill(engine, SIGCONT), 0);
  host_->run(0.3);
  EXPECT_EQ(view_->text().utf8(), (country + rt::String("2x")).utf8());
}

// Punctuation typed during a composition is committed by the engine while it goes on composing:
// the window shows what was committed followed by the composition the engine last gave, as a
// desktop text view does, at every turn of the loop until the engine changes or ends the
// composition (never the text without it, nor the phrase twice). Space then commits the phrase.
TEST_F(TextLabInputMethodTest, ACompositionStaysShownAfterAPunctuationCommit) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());
  const rt::String comma("\uFF0C"), stop("\u3002"), country("\u4E2D\u56FD"), capital("\u5317\u4EAC");
  const rt::String whole = comma + stop + country + capital;
  // What the editor holds each time the loop goes to sleep: its text and the composition.
  std::vector<std::pair<rt::String, rt::String>> states;
  auto observer = fd::RunLoopObserver::create(fd::RunLoopBeforeWaiting, true, std::numeric_limits<int64_t>::max(),
                                              [&](fd::RunLoopObserver&, uint32_t) {
                                                std::pair<rt::String, rt::String> now{view_->text(), markedText()};
                                                if (states.empty() || states.back() != now) states.push_back(now);
                                              });
  fd::RunLoop::mainRunLoop()->addObserver(observer, rt::String(fd::NSRunLoopCommonModes));
  BusyLoops busy(busyLoops());
  for (int run = 1, runs = countFromEnvironment("KD_TYPING_RUNS", 2); run <= runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    view_->setText(rt::String());
    host_->run(0.1);
    states.clear();
    ASSERT_TRUE(xdotool("type --delay 30 'zhongguo,'"));
    EXPECT_TRUE(pumpUntil([&] { return view_->text() == comma + country && markedText() == country; }, 5))
        << view_->text().utf8() << " composing " << markedText().utf8();
    ASSERT_TRUE(xdotool("type --delay 30 'beijing.'"));
    EXPECT_TRUE(pumpUntil([&] { return view_->text() == whole && markedText() == country + capital; }, 5))
        << view_->text().utf8() << " composing " << markedText().utf8();
    host_->run(0.3);
    EXPECT_EQ(markedText().utf8(), (country + capital).utf8()) << "still shown";
    for (const auto& [text, marked] : states) {
      EXPECT_TRUE(text.utf8().find(comma.utf8()) == std::string::npos || !marked.isEmpty())
          << "shown without the composition: " << text.utf8();
      EXPECT_LE(text.length(), whole.length()) << "more than was typed: " << text.utf8();
    }
    ASSERT_TRUE(xdotool("key --delay 30 space"));
    EXPECT_TRUE(pumpUntil([&] { return !view_->markedTextRange(); }, 5));
    host_->run(0.3);
    EXPECT_EQ(view_->text().utf8(), whole.utf8());
    EXPECT_EQ(view_->selectedRange(), (rt::Range{whole.length(), 0}));
    for (const auto& [text, marked] : states) EXPECT_LE(text.length(), whole.length()) << "more than was typed: " << text.utf8();
    // Undo takes back typed text and brings back none that was not shown.
    ASSERT_TRUE(xdotool("key --delay 30 ctrl+z"));
    host_->run(0.3);
    const rt::String undone = view_->text();
    EXPECT_TRUE(undone.isEmpty() || undone == comma || undone == comma + stop) << "after an undo: " << undone.utf8();
    EXPECT_FALSE(view_->markedTextRange());
    if (HasFailure()) break;
  }
  observer->invalidate();
}

// The input method ends while keys are typed and starts again three seconds later on a new bus
// (as a restart of it does): the keys typed meanwhile are typed as plain keys, none lost or
// doubled, and within a second of its return the window types through it again, without
// being opened again, and as before: keys typed while its engine stops a moment wait for its
// answers (through the window library's own client, which waits 300 ms for an answer, the
// digit typed then was lost). KD_RESTART_RUNS repeats it.
TEST_F(TextLabInputMethodTest, TypingGoesThroughTheInputMethodAgainAfterItRestarts) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());
  const rt::String hello("\u4F60\u597D"), needs("\u9700\u8981\u4F5C\u4E3A"), capital("\u5317\u4EAC");  // nihao, xyzw, beijing
  for (int run = 1, runs = countFromEnvironment("KD_RESTART_RUNS", 1); run <= runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    view_->setText(rt::String());
    host_->run(0.1);
    ASSERT_TRUE(xdotool("type --delay 30 'nihao '"));
    ASSERT_TRUE(pumpUntil([&] { return view_->text() == hello && !view_->markedTextRange(); }, 10)) << view_->text().utf8();

    // Ended between the digits typed, which the engine lets pass.
    {
      Command digits("exec xdotool type --delay 30 1234567890");
      ASSERT_TRUE(pumpUntil([&] { return view_->text().length() >= hello.length() + 3; }, 10)) << view_->text().utf8();
      ASSERT_EQ(kill(daemon_->pid(), SIGTERM), 0);
      ASSERT_TRUE(pumpUntil([&] { return daemon_->finished() && digits.finished(); }, 10));
    }
    const auto ended = Clock::now();
    ASSERT_TRUE(xdotool("type --delay 30 'abc '"));
    const rt::String away = hello + rt::String("1234567890abc ");
    EXPECT_TRUE(pumpUntil([&] { return view_->text() == away; }, 5)) << "plain keys: " << view_->text().utf8();
    pumpUntil([] { return false; }, std::max(0.0, 3 - std::chrono::duration<double>(Clock::now() - ended).count()));

    // Back: a second later the keys go to it.
    ASSERT_TRUE(startInputMethod()) << "ibus did not start again with its pinyin engine";
    host_->run(1);
    ASSERT_TRUE(xdotool("type --delay 30 xyzw"));
    EXPECT_TRUE(pumpUntil([&] { return markedText() == needs; }, 5)) << view_->text().utf8();
    host_->run(0.3);
    const pid_t engine = childNamed(daemon_->pid(), "ibus-engine-lib");
    ASSERT_GT(engine, 0) << "the pinyin engine's process";
    {
      // Goes on however this part ends.
      struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
      } resume{engine};
      ASSERT_EQ(kill(engine, SIGSTOP), 0);
      ASSERT_TRUE(xdotool("type --delay 12 ' 2'"));
      host_->run(1);
      EXPECT_EQ(view_->text(), away + needs) << "the keys wait for the engine: " << view_->text().utf8();
    }
    ASSERT_TRUE(xdotool("type --delay 30 'beijing '"));
    EXPECT_TRUE(pumpUntil([&] { return view_->text() == away + needs + rt::String("2") + capital && !view_->markedTextRange(); }, 10))
        << view_->text().utf8();
    host_->run(0.3);
    EXPECT_EQ(view_->text().utf8(), (away + needs + rt::String("2") + capital).utf8());
    if (HasFailure()) break;
  }
}

namespace text_lab_desktop_test {

/// The calls for the input method that cross the session bus, as a monitor of it sees them.
class InputMethodCallsOnTheSessionBus {
 public:
  InputMethodCallsOnTheSessionBus()
      : file_("/tmp/kd-text-lab-bus-calls-" + std::to_string(getpid())),
        monitor_("exec dbus-monitor --session \"type='method_call',destination='org.freedesktop.portal.IBus'\" "
                 "\"type='method_call',destination='org.freedesktop.IBus'\" > " + file_ + " 2>&1") {}
  ~InputMethodCallsOnTheSessionBus() { std::filesystem::remove(file_); }
  /// The calls so far.
  int count() const {
    std::ifstream in(file_);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("method call ", 0) == 0;
    return n;
  }
  /// The keys handed over so far.
  int keys() const {
    std::ifstream in(file_);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("member=ProcessKeyEvent") != std::string::npos;
    return n;
  }
  /// Whether the monitor has begun (it says so first).
  bool listening() const { return std::filesystem::exists(file_) && std::filesystem::file_size(file_) > 0; }

 private:
  std::string file_;
  Command monitor_;
};

/// ibus ends for good while text is edited (killed, and nothing starts it again).
class TextLabInputMethodAwayTest : public TextLabInputMethodTest {
 protected:
  /// Starts ibus, opens the editor (with ibus's address in IBUS_ADDRESS when `given`), ends ibus
  /// and, 2 s later, types keys one at a time: each is typed once, in order, and nothing asks
  /// for the input method over the session bus meanwhile. KD_AWAY_KEYS sets how many keys.
  void typeWhileAway(bool given) {
    InputMethodCallsOnTheSessionBus calls;
    ASSERT_TRUE(startInputMethod()) << "ibus did not start with its pinyin engine";
    if (given) {
      const std::string address = ui::inputMethodBusAddress();
      ASSERT_FALSE(address.empty());
      setenv("IBUS_ADDRESS", address.c_str(), 1);  // this case's own process
    }
    ASSERT_NO_FATAL_FAILURE(openEditor(""));
    ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());
    ASSERT_TRUE(calls.listening()) << "dbus-monitor watches the session bus";
    ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return daemon_->finished(); }, 10));
    pumpUntil([] { return false; }, 2);

    const int before = calls.count(), keysBefore = calls.keys();
    std::string typed;
    for (int i = 0, keys = countFromEnvironment("KD_AWAY_KEYS", 12); i < keys; ++i) {
      typed += static_cast<char>('a' + i % 26);
      ASSERT_TRUE(xdotool(std::string("key ") + typed.back()));
      EXPECT_TRUE(pumpUntil([&] { return view_->text().utf8().size() >= typed.size(); }, 5)) << typed;
    }
    host_->run(0.3);
    EXPECT_EQ(view_->text().utf8(), typed) << "each key once, in order";
    EXPECT_EQ(calls.count(), before) << calls.keys() - keysBefore
                                     << " keys handed to the window library's client, and other calls for the input "
                                        "method, while it is away";
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the window library's text input is off";
  }
};

}  // namespace text_lab_desktop_test

// While the input method is away (its daemon ended, and nothing starts it again), keys are typed
// as they come, in the order typed, none lost, and none is handed to the window library's own
// client for the input method: that client asks the session bus, for each key's press and
// release, to start ibus's portal, which fails for want of ibus, and waits for the answer (a
// quarter of a second a key on a busy machine, nothing drawn meanwhile).
TEST_F(TextLabInputMethodAwayTest, KeysAreTypedAtOnceWhileTheInputMethodIsAway) {
  if (!runsHere()) return;
  typeWhileAway(false);
}

// The same where the input method's address is given in IBUS_ADDRESS.
TEST_F(TextLabInputMethodAwayTest, KeysAreTypedAtOnceWhileTheInputMethodGivenInTheEnvironmentIsAway) {
  if (!runsHere()) return;
  typeWhileAway(true);
}

// fcitx, chosen as the window library chooses it, where no fcitx5 runs is left to the library's
// text input even where ibus runs: keys go through it (here, as plain keys), not through ibus.
TEST_F(TextLabInputMethodTest, WithFcitxChosenTheLibrarysTextInputTypes) {
  if (!runsHere()) return;
  setenv("SDL_IM_MODULE", "fcitx", 1);  // this case's own process
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  EXPECT_TRUE(SDL_IsTextInputActive()) << "the window library's text input is on";
  ASSERT_TRUE(xdotool("type --delay 30 'nihao 1'"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == rt::String("nihao 1"); }, 10)) << view_->text().utf8();
  host_->run(0.3);
  EXPECT_EQ(view_->text().utf8(), "nihao 1");
  EXPECT_FALSE(view_->markedTextRange());
  // The keypad without NumLock edits through it too: Home and Delete, then End.
  ASSERT_TRUE(xdotool("key --delay 30 KP_Home KP_Delete KP_End 2"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == rt::String("ihao 12"); }, 10)) << view_->text().utf8();
}

// ibus never ran for this user: the folders of its address file are made only as it first
// starts, after the window opened. The window notices it and, a second after its engine is set,
// Chinese typing goes through it; keys typed before it came are typed as they are.
TEST_F(TextLabInputMethodTest, TypingGoesThroughAnInputMethodThatFirstStartsAfterTheWindow) {
  if (!runsHere()) return;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(config);
  ASSERT_FALSE(std::filesystem::exists(std::string(config) + "/ibus")) << "a new user's configuration";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  ASSERT_TRUE(xdotool("type --delay 30 'abc '"));
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == rt::String("abc "); }, 5)) << view_->text().utf8();

  ASSERT_TRUE(startInputMethod()) << "ibus did not start with its pinyin engine";
  host_->run(1);
  ASSERT_TRUE(xdotool("type --delay 30 'nihao '"));
  const rt::String expected = rt::String("abc ") + rt::String("\u4F60\u597D");
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == expected && !view_->markedTextRange(); }, 10)) << view_->text().utf8();
}

namespace text_lab_desktop_test {

/// Dead keys and compose sequences typed with the keyboard layouts set as a user sets them, and
/// what a GTK text view types for them on the same display.
class TextLabComposeTest : public TextLabInputMethodTest {
 protected:
  struct Case {
    const char* layout;  // setxkbmap's arguments
    const char* keys;    // xdotool's key names
    const char* typed;   // what a GTK text view types for them
  };
  static constexpr Case kCases[] = {
      {"-layout us -variant intl",
       "dead_acute e dead_diaeresis u dead_acute space dead_grave a dead_circumflex o dead_tilde n dead_acute E "
       "dead_diaeresis space x",
       "\u00E9\u00FC'\u00E0\u00F4\u00F1\u00C9\"x"},
      {"-layout de", "dead_circumflex e dead_acute a dead_grave space", "\u00EA\u00E1`"},
      {"-layout fr", "dead_circumflex e dead_diaeresis i", "\u00EA\u00EF"},
      {"-layout us -option compose:ralt",
       "Multi_key o quotedbl Multi_key e apostrophe Multi_key s s Multi_key minus minus minus Multi_key c comma "
       "Multi_key e equal Multi_key a a",
       "\u00F6\u00E9\u00DF\u2014\u00E7\u20AC\u00E5"},
  };

  /// Types every case at `delays` milliseconds a key (0: one key at a time, each sent by a
  /// call of its own) into the open editor: each gives what it gives in GTK, and a plain letter
  /// typed after it comes at once.
  void typeEveryCase(std::initializer_list<int> delays) {
    ASSERT_TRUE(installed("setxkbmap")) << "setxkbmap is not installed";
    for (const Case& c : kCases) {
      ASSERT_TRUE(run(std::string("setxkbmap -option '' ") + c.layout)) << c.layout;
      host_->run(0.2);
      for (int delay : delays) {
        SCOPED_TRACE(std::string(c.layout) + " at " + std::to_string(delay) + " ms a key");
        view_->setText(rt::String());
        host_->run(0.1);
        if (delay > 0) {
          ASSERT_TRUE(xdotool("key --delay " + std::to_string(delay) + " " + c.keys));
        } else {
          std::istringstream keys(c.keys);
          for (std::string key; keys >> key;) ASSERT_TRUE(xdotool("key " + key));
        }
        const std::string expected = c.typed;
        EXPECT_TRUE(pumpUntil([&] { return view_->text().utf8() == expected; }, 10)) << view_->text().utf8();
        ASSERT_TRUE(xdotool("key k"));
        EXPECT_TRUE(pumpUntil([&] { return view_->text().utf8() == expected + "k"; }, 10)) << view_->text().utf8();
        host_->run(0.3);  // nothing more comes
        EXPECT_EQ(view_->text().utf8(), expected + "k");
        EXPECT_FALSE(view_->markedTextRange());
      }
    }
    EXPECT_TRUE(run("setxkbmap -option '' -layout us"));
  }
};

}  // namespace text_lab_desktop_test

// ibus ended and left its address file behind (as it does when it exits or is killed), and the
// window opened afterwards: no input method answers, and dead keys and compose sequences type
// what the keyboard composes, as in a GTK text view.
TEST_F(TextLabComposeTest, DeadKeysComposeAfterTheInputMethodEnded) {
  if (!runsHere()) return;
  ASSERT_TRUE(startInputMethod()) << "ibus did not start with its pinyin engine";
  ASSERT_FALSE(ui::inputMethodBusAddress().empty()) << "ibus published its address";
  ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
  const auto ended = Clock::now() + std::chrono::seconds(10);
  while (!daemon_->finished() && Clock::now() < ended) usleep(20000);
  ASSERT_TRUE(daemon_->finished());
  ASSERT_FALSE(ui::inputMethodBusAddress().empty()) << "its address file is left behind";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  typeEveryCase({12, 40, 0});
}

// While ibus runs with its plain keyboard engine, the dead keys and compose sequences it leaves
// unhandled are composed as GTK composes them; and the same once it is killed while the window
// is open, and not started again.
TEST_F(TextLabComposeTest, DeadKeysComposeWhileTheInputMethodRunsAndOnceItIsKilled) {
  if (!runsHere()) return;
  ASSERT_TRUE(startInputMethod("xkb:us::eng")) << "ibus did not start with its keyboard engine";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  ASSERT_TRUE(xdotool("type --delay 30 abc"));
  ASSERT_TRUE(pumpUntil([&] { return view_->text() == rt::String("abc"); }, 10)) << view_->text().utf8();
  typeEveryCase({12, 40});
  // Still through ibus: its engine is the one in use.
  EXPECT_TRUE(run("ibus engine 2>/dev/null | grep -qxF xkb:us::eng"));

  ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
  ASSERT_TRUE(pumpUntil([&] { return daemon_->finished(); }, 10));
  host_->run(1);
  typeEveryCase({30});
}

// ibus stops answering for seven seconds (its daemon stopped) while keys are typed, and goes on:
// the keys typed meanwhile are typed in order, none lost (the composition shown when it stopped
// stays as shown, before them), and within a couple of seconds of its answering again typing
// goes through it again, without a restart.
TEST_F(TextLabInputMethodTest, TypingGoesThroughTheInputMethodAgainAfterItStalls) {
  if (!runsHere()) return;
  ASSERT_NO_FATAL_FAILURE(startInputMethodAndOpenEditor());
  ASSERT_NO_FATAL_FAILURE(composeAndCancelAPhrase());
  const rt::String capital("\u5317\u4EAC");  // beijing
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{daemon_->pid()};
  // Stops it, types `keys` and lets it go on seven seconds after it stopped; answers the
  // composition shown once everything it sent before it stopped has been read.
  auto stall = [&](const std::string& keys) {
    EXPECT_EQ(kill(daemon_->pid(), SIGSTOP), 0);
    const auto stopped = Clock::now();
    host_->run(1);
    const rt::String shown = markedText();
    EXPECT_TRUE(xdotool("type --delay 30 '" + keys + "'"));
    pumpUntil([] { return false; }, std::max(0.0, 7 - std::chrono::duration<double>(Clock::now() - stopped).count()));
    EXPECT_EQ(kill(daemon_->pid(), SIGCONT), 0);
    return shown;
  };
  // Typing goes through it again: a phrase composes, within a couple of seconds of its answering.
  auto composesAgain = [&](const rt::String& before) {
    host_->run(2);
    ASSERT_TRUE(xdotool("type --delay 30 'beijing '"));
    EXPECT_TRUE(pumpUntil([&] { return view_->text() == before + capital && !view_->markedTextRange(); }, 10))
        << "through the input method again: " << view_->text().utf8();
  };

  // Stopped before a phrase: its keys are typed as they are, the first one too.
  view_->setText(rt::String());
  host_->run(0.1);
  EXPECT_TRUE(stall("zhongguo ").isEmpty());
  const rt::String plain("zhongguo ");
  EXPECT_TRUE(pumpUntil([&] { return view_->text() == plain; }, 10)) << view_->text().utf8();
  ASSERT_NO_FATAL_FAILURE(composesAgain(plain));

  // Stopped during a composition: what it showed stays, and every key after it follows in order
  // (those of the phrase it had not answered when it stopped first).
  view_->setText(rt::String());
  host_->run(0.1);
  ASSERT_TRUE(xdotool("type --delay 30 zhong"));
  ASSERT_TRUE(pumpUntil([&] { return converted(1); }, 10)) << markedText().utf8();
  const rt::String shown = stall("guo ");
  ASSERT_FALSE(shown.isEmpty());
  auto keptWhole = [&] {
    const std::string text = view_->text().utf8(), start = shown.utf8(), end = "guo ";
    if (view_->markedTextRange() || text.size() < start.size() + end.size() || text.rfind(start, 0) != 0 ||
        text.compare(text.size() - end.size(), end.size(), end) != 0)
      return false;
    const std::string between = text.substr(start.size(), text.size() - start.size() - end.size());
    return std::string("zhong").compare(5 - std::min<size_t>(between.size(), 5), std::string::npos, between) == 0;
  };
  EXPECT_TRUE(pumpUntil(keptWhole, 10)) << shown.utf8() << " shown, then " << view_->text().utf8();
  const rt::String kept = view_->text();
  ASSERT_NO_FATAL_FAILURE(composesAgain(kept));
}

namespace text_lab_desktop_test {

/// Stops the input method `daemon` runs the moment it publishes its address for the display
/// (writes the address file, as fcitx5 does once it has loaded), and lets it go on when this
/// goes out of scope: an input method that takes seconds more to answer its first calls.
class StoppedWhenPublished {
 public:
  StoppedWhenPublished(const std::unique_ptr<Command>& daemon, const std::filesystem::path& file) : daemon_(daemon) {
    std::filesystem::create_directories(file.parent_path());
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0 || inotify_add_watch(fd_, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) return;
    thread_ = std::thread([this, name = file.filename().string()] { watch(name); });
  }
  ~StoppedWhenPublished() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (stopped_) kill(stoppedPid_, SIGCONT);
    if (fd_ >= 0) close(fd_);
  }
  bool stopped() const { return stopped_; }

 private:
  void watch(const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    while (!quit_) {
      pollfd in{fd_, POLLIN, 0};
      if (poll(&in, 1, 50) <= 0) continue;
      for (ssize_t n = read(fd_, buffer, sizeof buffer), at = 0; n > 0 && at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || name != event->name || !daemon_ || daemon_->pid() <= 0) continue;
        stoppedPid_ = daemon_->pid();
        stopped_ = kill(stoppedPid_, SIGSTOP) == 0;
        return;
      }
    }
  }

  const std::unique_ptr<Command>& daemon_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> quit_{false}, stopped_{false};
  pid_t stoppedPid_ = 0;
};

/// Keys typed beside GTK (outside the case's class, which holds a table of them).
struct SequenceCase {
  const char* layout;    // setxkbmap's arguments
  const char* keys;      // xdotool's key names
  bool numLock = false;  // NumLock on while they are typed
};

/// A dead key or a compose sequence followed by a key that does not go on with it, typed into a
/// GTK 3 text view and then into the lab on the same display, with the desktop's input method in
/// one state: the lab types what GTK types then, whatever the sequence and the key (a letter,
/// another dead key, a shortcut, an editing key, select all and then Escape or BackSpace); and so
/// do the keypad's keys with NumLock on and off (also as a tool sends them, wrapping each digit in
/// presses of the lock key) and letters held with Alt. Each case is typed at 12 and 40 ms a key
/// and one key at a time (each by a call of its own), into GTK first.
class TextLabSequenceEndsTest : public TextLabInputMethodTest {
 protected:
  static constexpr const char* kIntl = "-layout us -variant intl";
  static constexpr const char* kCompose = "-layout us -option compose:ralt";
  using Case = SequenceCase;
  static constexpr Case kCases[] = {
      // A letter or a dead key the dead key does not compose with.
      {kIntl, "I space d o n dead_acute t space s a y"},
      {kIntl, "a dead_acute q b space"},
      {kIntl, "dead_acute dead_acute dead_grave dead_grave space dead_acute dead_grave e k"},
      // Shortcuts and editing keys after a dead key.
      {kIntl, "a b dead_acute ctrl+a x space"},
      {kIntl, "a b dead_acute ctrl+e z"},
      {kIntl, "x dead_acute Return y"},
      {kIntl, "x y dead_acute Left e z"},
      {kIntl, "a dead_acute Escape e space"},
      {kIntl, "a b shift+Left dead_acute ctrl+x z"},
      {kIntl, "a b dead_acute BackSpace e space"},
      {kIntl, "a b ctrl+a ctrl+c End dead_acute ctrl+v z"},
      // Shortcuts that move the caret, delete or select all inside a sequence begun after an
      // editing key.
      {kIntl, "a b space c d Left dead_acute ctrl+Left z"},
      {kIntl, "a b space c d Left dead_acute ctrl+Right z"},
      {kIntl, "a b space c d Left dead_acute ctrl+Home z"},
      {kIntl, "a b space c d Left dead_acute ctrl+End z"},
      {kIntl, "a b space c d Left dead_acute ctrl+BackSpace z"},
      {kIntl, "a b space c d Left dead_acute ctrl+a z"},
      // Select all inside a sequence keeps the text until a character takes its place: Escape,
      // BackSpace or a key the sequence loses leave it, a copy copies it.
      {kIntl, "a b space c d Left dead_acute ctrl+a Escape"},
      {kIntl, "a b space c d Left dead_acute ctrl+a BackSpace"},
      {kIntl, "a b space c d Left dead_acute ctrl+a ctrl+c Right ctrl+v"},
      {kIntl, "a b space c d Left dead_acute dead_grave ctrl+a z"},
      {"-layout de", "a b space c d Left dead_circumflex ctrl+a z"},
      // Compose sequences a key leaves unknown or unfinished, or a shortcut comes into.
      {kCompose, "x Multi_key o q y"},
      {kCompose, "x Multi_key minus minus q y"},
      {kCompose, "x Multi_key o Return y"},
      {kCompose, "x Multi_key o BackSpace quotedbl y"},
      {kCompose, "a b Multi_key o ctrl+a y"},
      {kCompose, "x Multi_key apostrophe space y"},
      {kCompose, "a b space c d Left Multi_key apostrophe ctrl+Left z"},
      {kCompose, "a b space c d Left Multi_key apostrophe ctrl+a z"},
      {kCompose, "a b space c d Left Multi_key apostrophe ctrl+a Escape"},
      {kCompose, "a b space c d Left Multi_key apostrophe ctrl+a q"},
      // The keypad without NumLock (its arrows, Home and Delete edit), and letters with Alt.
      {"-layout us",
       "a b c KP_End KP_Down KP_Next KP_Left KP_Begin KP_Right KP_Home KP_Up KP_Prior KP_Insert KP_Delete KP_Add "
       "KP_Subtract KP_Multiply KP_Divide x KP_Enter y"},
      {"-layout us", "a b alt+x alt+f c alt+shift+d e"},
      // The keypad's digits as a tool sends them (the lock key pressed around each where NumLock
      // is off): digits, never editing keys as well.
      {"-layout us", "KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 KP_0 KP_Decimal KP_Add KP_Enter y"},
      {"-layout us", "KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 KP_0 KP_Decimal KP_Add KP_Enter y", true},
  };

  /// Sends `keys` to the window that has the focus, `delay` ms apart (0: a call each).
  bool typeKeys(const std::string& keys, int delay) {
    if (delay > 0) return xdotool("key --delay " + std::to_string(delay) + " " + keys);
    std::istringstream each(keys);
    for (std::string key; each >> key;)
      if (!xdotool("key " + key)) return false;
    return true;
  }
  bool focus(const std::string& title) { return xdotool("search --sync --name '^" + title + "$' windowfocus --sync"); }

  /// GTK's text once it has stayed the same for half a second.
  std::string settled(const testsupport::GtkTextViewBeside& gtk) {
    std::string last = gtk.text();
    auto since = Clock::now(), deadline = since + std::chrono::seconds(10);
    while (Clock::now() < deadline && Clock::now() - since < std::chrono::milliseconds(500)) {
      host_->run(0.02);
      if (std::string now = gtk.text(); now != last) {
        last = now;
        since = Clock::now();
      }
    }
    return last;
  }

  /// The clipboard holds a mark of the test's own before keys are typed: a paste gives what the
  /// keys copied, never what the other view copied.
  void markClipboard() {
    ui::Pasteboard::generalPasteboard()->setString(rt::String("#"));
    host_->run(0.05);
  }

  /// What `gtk` types for `keys`, emptied first.
  std::string gtkTypes(const testsupport::GtkTextViewBeside& gtk, const std::string& keys, int delay) {
    markClipboard();
    gtk.clear();
    EXPECT_TRUE(pumpUntil([&] { return gtk.text().empty(); }, 5)) << gtk.text();
    EXPECT_TRUE(focus(gtk.title()));
    EXPECT_TRUE(typeKeys(keys, delay));
    return settled(gtk);
  }

  /// What the lab's editor types for `keys`, emptied first: once it has shown `expected` for
  /// half a second, or as it stands five seconds on. The keys act in turn, each after the input
  /// method's answer, and the text may pass through `expected` on the way (`… c d Left
  /// Multi_key apostrophe ctrl+a Escape` shows "ab cd" before the sequence begins); on a loaded
  /// machine the keys after it took longer than a fixed wait.
  std::string labTypes(const std::string& keys, int delay, const std::string& expected) {
    markClipboard();
    view_->setText(rt::String());
    EXPECT_TRUE(focus(kTitle));
    host_->run(0.05);
    EXPECT_TRUE(typeKeys(keys, delay));
    std::string last = view_->text().utf8();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (auto since = Clock::now();
         last == expected ? Clock::now() - since < std::chrono::milliseconds(500) : Clock::now() < deadline;) {
      host_->run(0.02);
      if (std::string now = view_->text().utf8(); now != last) {
        last = std::move(now);
        since = Clock::now();
      }
    }
    return last;
  }

  /// Types every case into `gtk` and then into the open editor.
  void typeBesideGtk(const testsupport::GtkTextViewBeside& gtk) {
    ASSERT_TRUE(installed("setxkbmap")) << "setxkbmap is not installed";
    ASSERT_TRUE(pumpUntil([&] { return gtk.running(); }, 20)) << "the GTK view did not start";
    ASSERT_TRUE(xdotool("search --sync --name '^" + gtk.title() + "$'", 20));
    const char* layout = nullptr;
    for (const Case& c : kCases) {
      if (c.layout != layout) {
        layout = c.layout;
        ASSERT_TRUE(run(std::string("setxkbmap -option '' ") + layout)) << layout;
        host_->run(0.2);
      }
      if (testsupport::numLockOn() != c.numLock) {
        ASSERT_TRUE(testsupport::setNumLock(c.numLock)) << "NumLock cannot be set";
        host_->run(0.2);
      }
      for (int delay : {12, 40, 0}) {
        SCOPED_TRACE(std::string(c.keys) + (c.numLock ? " with NumLock" : "") + " at " +
                     (delay ? std::to_string(delay) + " ms a key" : "a key a call"));
        std::string expected = gtkTypes(gtk, c.keys, delay);
        const std::string typed = labTypes(c.keys, delay, expected);
        // GTK itself types fast keys out of order at times on a loaded machine (its input-method
        // module sends them on before ibus has answered the ones before; once, with ibus, it
        // typed nothing for `… dead_acute ctrl+a BackSpace`): typed again, it gives its text
        // once more.
        for (int again = 0; again < 2 && typed != expected; ++again) {
          const std::string other = gtkTypes(gtk, c.keys, delay);
          if (other == typed) expected = other;
          ASSERT_TRUE(focus(kTitle));
        }
        EXPECT_FALSE(expected.empty()) << "GTK typed nothing";
        EXPECT_EQ(typed, expected) << "GTK typed " << expected;
        EXPECT_FALSE(view_->markedTextRange());
        EXPECT_EQ(testsupport::numLockOn(), c.numLock) << "the keys left NumLock otherwise";
      }
    }
    EXPECT_TRUE(testsupport::setNumLock(false));
    EXPECT_TRUE(run("setxkbmap -option '' -layout us"));
  }

  /// Starts fcitx5 on this display and session bus; false when it does not own its name on the
  /// bus within 20 s. Asked without starting it (the session bus would start one of its own on a
  /// call to it).
  bool startFcitx5() {
    daemon_ = std::make_unique<Command>("exec fcitx5 > /dev/null 2>&1");
    for (auto deadline = Clock::now() + std::chrono::seconds(20); Clock::now() < deadline;) {
      const std::string ask = "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                              "org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q true";
      if (host_ ? run(ask, 10) : std::system(ask.c_str()) == 0) return !daemon_->finished();
      if (host_) host_->run(0.2);
      else usleep(200000);
    }
    return false;
  }

  static constexpr const char* kGtkTitle = "kd-gtk-beside";
};

}  // namespace text_lab_desktop_test

// No input method ever ran: GTK composes with its own table, the lab as the keyboard composes.
TEST_F(TextLabSequenceEndsTest, WithNoInputMethodEverStarted) {
  childSeconds_ = 400;
  if (!runsHere()) return;
  if (!testsupport::GtkTextViewBeside::installed()) GTEST_SKIP() << "python3's GTK 3 bindings are not installed";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  testsupport::GtkTextViewBeside gtk(kGtkTitle, "gtk-im-context-simple");
  typeBesideGtk(gtk);
}

// ibus runs with its plain keyboard engine: both hand it every key.
TEST_F(TextLabSequenceEndsTest, WhileIbusRuns) {
  childSeconds_ = 400;
  if (!runsHere()) return;
  if (!testsupport::GtkTextViewBeside::installed()) GTEST_SKIP() << "python3's GTK 3 bindings are not installed";
  ASSERT_TRUE(startInputMethod("xkb:us::eng")) << "ibus did not start with its keyboard engine";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  testsupport::GtkTextViewBeside gtk(kGtkTitle, "ibus");
  typeBesideGtk(gtk);
  EXPECT_TRUE(run("ibus engine 2>/dev/null | grep -qxF xkb:us::eng")) << "still through ibus";
}

// ibus ended before either window opened, its address file left behind.
TEST_F(TextLabSequenceEndsTest, AfterIbusEndedLeavingItsAddressFile) {
  childSeconds_ = 400;
  if (!runsHere()) return;
  if (!testsupport::GtkTextViewBeside::installed()) GTEST_SKIP() << "python3's GTK 3 bindings are not installed";
  ASSERT_TRUE(startInputMethod()) << "ibus did not start";
  ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
  const auto ended = Clock::now() + std::chrono::seconds(10);
  while (!daemon_->finished() && Clock::now() < ended) usleep(20000);
  ASSERT_TRUE(daemon_->finished());
  ASSERT_FALSE(ui::inputMethodBusAddress().empty()) << "its address file is left behind";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  testsupport::GtkTextViewBeside gtk(kGtkTitle, "ibus");
  typeBesideGtk(gtk);
}

// ibus is killed while both windows are open, and nothing starts it again.
TEST_F(TextLabSequenceEndsTest, OnceIbusIsKilled) {
  childSeconds_ = 400;
  if (!runsHere()) return;
  if (!testsupport::GtkTextViewBeside::installed()) GTEST_SKIP() << "python3's GTK 3 bindings are not installed";
  ASSERT_TRUE(startInputMethod("xkb:us::eng")) << "ibus did not start with its keyboard engine";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  testsupport::GtkTextViewBeside gtk(kGtkTitle, "ibus");
  ASSERT_TRUE(pumpUntil([&] { return gtk.running(); }, 20)) << "the GTK view did not start";
  host_->run(1);
  ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
  ASSERT_TRUE(pumpUntil([&] { return daemon_->finished(); }, 10));
  host_->run(1);
  typeBesideGtk(gtk);
}

// fcitx5 runs, chosen as users choose it (XMODIFIERS), and GTK goes through it too: fcitx5
// composes, and both type what it answers (Return after a dead key types the accent and a new
// line).
TEST_F(TextLabSequenceEndsTest, WithFcitx5) {
  childSeconds_ = 400;
  if (!installed("fcitx5") || !installed("dbus-send")) GTEST_SKIP() << "fcitx5 is not installed";
  if (!runsHere()) return;
  if (!testsupport::GtkTextViewBeside::installed()) GTEST_SKIP() << "python3's GTK 3 bindings are not installed";
  setenv("XMODIFIERS", "@im=fcitx", 1);  // this case's own process
  ASSERT_TRUE(startFcitx5()) << "fcitx5 did not start";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  testsupport::GtkTextViewBeside gtk(kGtkTitle, "fcitx");
  typeBesideGtk(gtk);
}

// fcitx5 chosen, and started only after the lab and the GTK view (0, 2 and 5 s after, as at a
// login where programs start beside the input method; at 2 s it takes three seconds more to
// answer anything once it has published its address, as while it loads), then killed and
// started again while keys are typed, slow to answer again: once GTK types through it, the
// next phrase typed into the lab is GTK's, each time; and the keys typed while it was away are
// typed once each, in order.
TEST_F(TextLabSequenceEndsTest, WithFcitx5StartedAfterTheLabAndAgain) {
  childSeconds_ = 300;
  if (!installed("fcitx5") || !installed("dbus-send")) GTEST_SKIP() << "fcitx5 is not installed";
  if (!runsHere()) return;
  if (!testsupport::GtkTextViewBeside::installed()) GTEST_SKIP() << "python3's GTK 3 bindings are not installed";
  setenv("XMODIFIERS", "@im=fcitx", 1);  // this case's own process
  const std::string published = ui::inputMethodAddressFile();
  ASSERT_FALSE(published.empty());
  ASSERT_TRUE(installed("setxkbmap")) << "setxkbmap is not installed";
  const std::string layout = "setxkbmap -option '' -layout us -variant intl";
  ASSERT_EQ(std::system(layout.c_str()), 0);
  // fcitx5 is told to leave the layout the user set alone: as it loads it sets the one it was
  // configured with (us, no dead keys), at a time of its own, on a busy machine after the layout
  // was set again below; then every dead key would be typed through a key code bound for it
  // alone, a race with the binding undone rather than the typing this case is about.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(config);
  std::filesystem::create_directories(std::filesystem::path(config) / "fcitx5" / "conf");
  std::ofstream(std::filesystem::path(config) / "fcitx5" / "conf" / "xcb.conf")
      << "Allow Overriding System XKB Settings=False\n";
  ASSERT_NO_FATAL_FAILURE(openEditor(""));
  testsupport::GtkTextViewBeside gtk(kGtkTitle, "fcitx");
  ASSERT_TRUE(pumpUntil([&] { return gtk.running(); }, 20)) << "the GTK view did not start";
  ASSERT_TRUE(xdotool("search --sync --name '^" + gtk.title() + "$'", 20));
  // fcitx5 composes the accent, then ends the line; GTK's own composing spends Return on it.
  const std::string phrase = "e dead_acute e x dead_acute Return y";
  const std::string plain = gtkTypes(gtk, phrase, 12);
  ASSERT_FALSE(plain.empty()) << "GTK typed nothing";
  // Starts fcitx5 (slow: stopped for three seconds once it has published its address), and sets
  // the user's layout again after it.
  auto startFcitx5 = [&](bool slow) {
    std::optional<StoppedWhenPublished> stall;
    if (slow) stall.emplace(daemon_, published);
    ASSERT_TRUE(TextLabSequenceEndsTest::startFcitx5()) << "fcitx5 did not start";
    if (slow) {
      ASSERT_TRUE(pumpUntil([&] { return stall->stopped(); }, 20)) << "fcitx5 published no address";
      pumpUntil([] { return false; }, 3);
    }
    stall.reset();
    ASSERT_TRUE(run(layout));
  };
  // Once GTK types the phrase otherwise than without fcitx5 (and once more, through it from the
  // first key), the lab types it as GTK does.
  auto throughFcitx5 = [&] {
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;)
      if (gtkTypes(gtk, phrase, 12) != plain) break;
    const std::string expected = gtkTypes(gtk, phrase, 12);
    ASSERT_NE(expected, plain) << "GTK never typed through fcitx5";
    EXPECT_EQ(labTypes(phrase, 12, expected), expected) << "GTK typed " << expected;
  };
  auto endFcitx5 = [&] {
    ASSERT_EQ(kill(daemon_->pid(), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return daemon_->finished(); }, 10));
  };
  for (int after : {0, 2, 5}) {
    SCOPED_TRACE("fcitx5 started " + std::to_string(after) + " s after the lab");
    pumpUntil([] { return false; }, after);
    ASSERT_NO_FATAL_FAILURE(startFcitx5(after == 2));
    ASSERT_NO_FATAL_FAILURE(throughFcitx5());
    ASSERT_NO_FATAL_FAILURE(endFcitx5());
    // Gone: GTK types as without it again.
    for (auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;)
      if (gtkTypes(gtk, phrase, 12) == plain) break;
  }

  // Killed and started again (slow to answer) while letters are typed into the lab: each comes
  // once, in order, typed plain or through fcitx5 (which types a letter as it is), and the next
  // phrase is GTK's.
  ASSERT_NO_FATAL_FAILURE(startFcitx5(false));
  ASSERT_NO_FATAL_FAILURE(throughFcitx5());
  view_->setText(rt::String());
  ASSERT_TRUE(focus(kTitle));
  const std::string letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
  {
    Command typing("exec xdotool type --delay 60 " + letters);
    ASSERT_TRUE(pumpUntil([&] { return view_->text().length() >= 5; }, 10)) << view_->text().utf8();
    ASSERT_NO_FATAL_FAILURE(endFcitx5());
    ASSERT_NO_FATAL_FAILURE(startFcitx5(true));
    ASSERT_TRUE(pumpUntil([&] { return typing.finished(); }, 30));
  }
  EXPECT_TRUE(pumpUntil([&] { return view_->text().utf8() == letters; }, 10)) << view_->text().utf8();
  ASSERT_NO_FATAL_FAILURE(throughFcitx5());
}

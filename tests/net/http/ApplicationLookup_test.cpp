// The application as the HTTP client reaches it, here through a weak proxy: asked and sent
// through the proxy while its target lives, answering nothing once it is gone.
#include <gtest/gtest.h>

#include "net/http/NKApplicationLookup.h"
#include "platform/runtime/WeakProxy.h"
#include "platform/ui/host/Application.h"

namespace application_lookup_test {

TEST(NKApplicationLookup, AProxyApplicationIsReachedThroughItsTarget) {
  auto app = ui::Application::sharedApplication();
  const size_t before = app->backgroundTaskCount();
  auto proxy = rt::WeakProxy::proxyWithTarget(app);
  uint64_t task = net::NKBeginBackgroundTask(proxy, [] {});
  EXPECT_NE(task, ui::UIBackgroundTaskInvalid);
  EXPECT_EQ(app->backgroundTaskCount(), before + 1);
  net::NKEndBackgroundTask(proxy, task);
  EXPECT_EQ(app->backgroundTaskCount(), before);

  auto gone = rt::WeakProxy::proxyWithTarget(rt::make<rt::Object>());
  ASSERT_FALSE(gone->target());
  EXPECT_EQ(net::NKBeginBackgroundTask(gone, [] {}), ui::UIBackgroundTaskInvalid);
  net::NKEndBackgroundTask(gone, task);
  EXPECT_EQ(app->backgroundTaskCount(), before);
}

}  // namespace application_lookup_test

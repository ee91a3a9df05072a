/*
 * Builds one image request from shared settings and hands it to a new operation. The request takes
 * the timeout, the cookie handling, the headers and the cache policy chosen by the options. The
 * operation takes the cache, the key, the blocks and any credential, and then runs on the
 * manager's queue, or is started at once when there is no queue.
 */
#include "image/web2/DRWebImageManager.h"

#include "image/web2/DRImageCache.h"
#include "platform/foundation/net/URL.h"
#include "platform/foundation/net/URLCredential.h"
#include "platform/foundation/net/URLRequest.h"
#include "platform/foundation/threads/OperationQueue.h"
#include "platform/runtime/Exception.h"

namespace image {

RT_IMPLEMENT(DRWebImageManager) {}

Ref<DRWebImageManager> DRWebImageManager::sharedManager() {
  // Made once and never destroyed, on a background-priority queue over the shared image cache.
  static Ref<DRWebImageManager>& shared = *new Ref<DRWebImageManager>([] {
    auto queue = fd::OperationQueue::create();
    queue->setQualityOfService(fd::QualityOfService::Background);
    return create(DRImageCache::sharedCache(), queue);
  }());
  return shared;
}

void DRWebImageManager::init() {
  rt::raise("DRWebImageManager init error", "Use the designated initializer to init.");
}

void DRWebImageManager::init(Ref<DRImageCache> c, Ref<fd::OperationQueue> q) {
  cache = std::move(c);
  queue = std::move(q);
  timeout = 15.0;
  // Asks for WebP first and accepts any other image type at a lower weight.
  headers = {{"Accept", "image/webp,image/*;q=0.8"}};
}

std::optional<DRWebImageManager::Headers> DRWebImageManager::headersForURL(const Ref<fd::URL>& url) const {
  if (!url) return std::nullopt;
  // A filter gets the URL and the default headers; its nullopt leaves the request with no header
  // fields at all.
  return headersFilter ? headersFilter(url, headers) : headers;
}

std::optional<fd::String> DRWebImageManager::cacheKeyForURL(const Ref<fd::URL>& url) const {
  if (!url) return std::nullopt;
  // A filter that returns nullopt lets the operation fall back to the URL's absolute string.
  return cacheKeyFilter ? cacheKeyFilter(url) : std::optional<fd::String>(url->absoluteString());
}

Ref<DRWebImageOperation> DRWebImageManager::requestImageWithURL(const Ref<fd::URL>& url, DRWebImageOptions options,
                                                                DRWebImageProgressBlock progress,
                                                                DRWebImageTransformBlock transform,
                                                                DRWebImageCompletionBlock completion) {
  auto request = fd::MutableURLRequest::requestWithURL(url);
  if (!request || !url) return nullptr;
  request->setTimeoutInterval(timeout);
  request->setHTTPShouldHandleCookies(options & DRWebImageOptionSendCookies);
  fd::HTTPHeaderList fields;
  if (auto h = headersForURL(url)) fields.assign(h->begin(), h->end());
  request->setAllHTTPHeaderFields(std::move(fields));
  request->setHTTPShouldUsePipelining(true);
  // Without the URL-cache option the system URL cache is bypassed, leaving the image cache as the
  // only store.
  request->setCachePolicy((options & DRWebImageOptionURLCache) ? fd::URLRequestCachePolicy::UseProtocolCachePolicy
                                                               : fd::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  auto operation = rt::make<DRWebImageOperation>(Ref<fd::URLRequest>(request), options, cache, cacheKeyForURL(url),
                                                 std::move(progress), transform ? std::move(transform) : sharedTransformBlock,
                                                 std::move(completion));
  if (!operation) return nullptr;
  // A credential is set only when both username and password exist, and it lasts for the session.
  if (username && password)
    operation->setCredential(
        fd::URLCredential::credentialWithUser(*username, *password, fd::URLCredentialPersistence::ForSession));
  // Without a queue, start runs on the caller's thread, and it moves the work to the network
  // thread.
  if (queue) queue->addOperation(operation);
  else operation->start();
  return operation;
}

}  // namespace image

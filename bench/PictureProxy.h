#pragma once
// A proxy in front of the sample service that answers every picture with one file: requests
// under /pictures/ and answers of an image type get `picture`, everything else is the
// service's, its address in the answers turned into the proxy's. Serves on a thread of its own.
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a `to` containing `from` is not rescanned: ":80"
  // to ":8080" in "a:80 b:80" gives "a:8080 b:8080".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class PictureProxy {
 public:
  PictureProxy(int upstreamPort, std::string picture) : upstream_(upstreamPort), picture_(std::move(picture)) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    // Binding before the thread starts means port_ and baseURL are valid once the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PictureProxy() {
    // listen_after_bind blocks until stopped, so stop must come before join.
    server_.stop();
    thread_.join();
  }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  uint64_t picturesAnswered() const { return pictures_; }

 private:
  void answer(const httplib::Request& request, httplib::Response& response) {
    if (request.path.rfind("/pictures/", 0) == 0) return answerPicture(response);
    httplib::Client client("127.0.0.1", upstream_);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    // Host and length are set anew by the client; the REMOTE_/LOCAL_ entries describe the incoming
    // connection; Accept-Encoding is dropped because the body is rewritten as text.
    for (const auto& [name, value] : request.headers)
      if (name != "Host" && name != "Accept-Encoding" && name != "Content-Length" && name != "Connection" &&
          name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
        headers.emplace(name, value);
    auto reply = request.method == "POST"
                     ? client.Post(request.target.c_str(), headers, request.body,
                                   request.get_header_value("Content-Type").c_str())
                     : client.Get(request.target.c_str(), headers);
    // An unreachable upstream or one silent past 60 seconds gives 502.
    if (!reply) {
      response.status = 502;
      return;
    }
    response.status = reply->status;
    // set_content sets the type and length itself.
    for (const auto& [name, value] : reply->headers)
      if (name != "Content-Length" && name != "Transfer-Encoding" && name != "Connection" &&
          name != "Content-Type" && name != "Content-Encoding")
        response.headers.emplace(name, value);
    const std::string type = reply->get_header_value("Content-Type");
    if (type.rfind("image/", 0) == 0) return answerPicture(response);
    response.set_content(replaceAll(reply->body, "127.0.0.1:" + std::to_string(upstream_),
                                    "127.0.0.1:" + std::to_string(port_)),
                         type.empty() ? "application/octet-stream" : type.c_str());
  }

  void answerPicture(httplib::Response& response) {
    ++pictures_;
    response.set_content(picture_, "image/jpeg");
  }

  int upstream_;
  std::string picture_;
  std::atomic<uint64_t> pictures_{0};
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace bench

#pragma once
// A one-off HTTP listener on 127.0.0.1 for a browser redirect back into the program.
//
// It binds the IPv4 loopback address only, on a port the system picks, and waits for a GET of the one
// callback path it was made for: that request is answered with the page the caller builds from its query
// parameters, and the wait completes once the page has been sent. Any other request is answered 404 and
// the wait goes on. Runs on the GLib main context of the thread that made it.
//
//   LoopbackCallbackListener listener("/tavrin-social-auth");
//   openBrowser(listener.callbackUrl());
//   auto query = co_await listener.waitForCallback([](const auto& query) { return page(query); });

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "async/task.hpp"

class LoopbackCallbackListener {
 public:
  using Query = std::map<std::string, std::string>;
  using PageBuilder = std::function<std::string(const Query&)>;

  // Fails with std::runtime_error when the port cannot be opened.
  explicit LoopbackCallbackListener(std::string callbackPath);
  // Closes the listener.
  ~LoopbackCallbackListener();
  LoopbackCallbackListener(const LoopbackCallbackListener&) = delete;
  LoopbackCallbackListener& operator=(const LoopbackCallbackListener&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" and the callback path.
  std::string callbackUrl() const;

  // The decoded query of the callback request, once the HTML page `page` built from it has been sent.
  // One wait at a time.
  async::Task<Query> waitForCallback(PageBuilder page);

  // Stops listening and drops open connections; a wait still running fails. Idempotent.
  void close();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

#pragma once
// Reloads an open page when what it shows may have changed behind it: the server is reached again after
// it was out of reach (a page opened while it was away included), or, unless asked for the server's return
// alone, a push pass has sent the writes that waited on the device. Held in the page's state and started in
// `initState`; it needs no `dispose`: the reload never runs once the page has left the tree (its lifetime
// token), and the reload stops listening when the page's state is destroyed.
//
//   void initState() override { serverReturn_.start(lifetime(), [this] { refreshFactory(container()); }); }

#include <functional>

#include "async/coordination.hpp"
#include "async/stream.hpp"

class ServerReturnReload {
 public:
  enum class On { serverReturnOrPush, serverReturn };

  ServerReturnReload() = default;
  ServerReturnReload(const ServerReturnReload&) = delete;
  ServerReturnReload& operator=(const ServerReturnReload&) = delete;
  ~ServerReturnReload() { stop(); }

  // `reload` runs while `alive` holds; a repeated report of the same connection state runs nothing.
  void start(async::LifetimeToken alive, std::function<void()> reload, On on = On::serverReturnOrPush);
  void stop();

 private:
  async::Subscription connection_;
  async::Subscription pushed_;
  bool online_ = false;
};

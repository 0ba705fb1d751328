#pragma once
// The business pages on screen, as the session sees them. Each page belongs to the business and session
// it was first shown in; a page of a business or session no longer in use is never built again, so it
// neither reads nor polls under the next one. A business switch or a sign-out takes every page down
// (`leave`) before it puts the next business's requests, headers or data in place; a switch that fails
// shows them again (`reopen`).
//
//   co_await ref.read(pageFenceProvider)->leave();   // the pages of the business left are gone
//   api.setTenantSchema(next);                        // only now may requests name the next business

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "state/provider.hpp"

class PageFence {
 public:
  // How long `leave` waits for pages that are not drawn (a hidden window) before it goes on.
  static constexpr std::chrono::milliseconds kLeaveLimit{1500};

  // A page host: told to build again when the fence opens or closes.
  std::uint64_t attach(std::function<void()> rebuild);
  void detach(std::uint64_t host);
  // The host's last build: with its page or without.
  void shown(std::uint64_t host);
  void cleared(std::uint64_t host);

  // Whether the page of the router entry `entry` may be built while `owner` (the business and session in
  // use; empty without a business) is current. The first owner asked for an entry is the page's own.
  bool admits(std::uint64_t entry, const std::string& owner);
  bool leaving() const { return leaving_; }

  // Takes every page down; completes once none is built any more (at once when none is shown).
  async::Task<void> leave();
  // Builds the pages again, each only under its own business and session.
  void reopen();

 private:
  void clearedOne();
  void rebuildAll();

  struct Host {
    std::function<void()> rebuild;
    bool showing = false;
  };
  std::map<std::uint64_t, Host> hosts_;
  std::map<std::uint64_t, std::string> owners_;
  std::uint64_t nextHost_ = 1;
  bool leaving_ = false;
  std::optional<async::Completer<void>> gone_;
};

// A host's place among the fence's hosts for as long as it lives: attached when made, detached when it
// goes (a page needs no `dispose` for it).
//
//   host_ = PageFenceHost(read(pageFenceProvider), [alive = lifetime(), this] { if (alive) setState(); });
class PageFenceHost {
 public:
  PageFenceHost() = default;
  PageFenceHost(std::shared_ptr<PageFence> fence, std::function<void()> rebuild);
  PageFenceHost(PageFenceHost&& other) noexcept;
  PageFenceHost& operator=(PageFenceHost&& other) noexcept;
  ~PageFenceHost();

  PageFence& fence() const { return *fence_; }
  std::uint64_t id() const { return id_; }

 private:
  void release() noexcept;

  std::shared_ptr<PageFence> fence_;
  std::uint64_t id_ = 0;
};

extern const state::Provider<std::shared_ptr<PageFence>> pageFenceProvider;

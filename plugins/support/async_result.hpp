#pragma once
// Awaiting one of GIO's asynchronous calls (those that end in a GAsyncReadyCallback):
//
//   auto start = [&](GAsyncReadyCallback callback, gpointer data) { g_some_call_async(..., callback, data); };
//   GAsyncResult* result = co_await gioCall(start);   // a new reference: unref it after its _finish call
//
// The result is delivered on the main context the call was started on.

#include <gio/gio.h>

#include <memory>

#include "async/loop.hpp"
#include "async/task.hpp"

namespace plugins {

namespace detail {

struct PendingResult {
  async::Completer<GAsyncResult*> done;
  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingResult> self(static_cast<PendingResult*>(data));
    g_object_ref(result);
    self->done.complete(result);
  }
};

}  // namespace detail

template <typename Start>
async::Task<GAsyncResult*> gioCall(Start start) {
  auto pending = std::make_unique<detail::PendingResult>();
  auto task = pending->done.task();
  start(async::guardedEntry<&detail::PendingResult::finished>, pending.release());
  co_return co_await std::move(task);
}

}  // namespace plugins

#pragma once
// Reloads a provider after change notices of the entity types it shows.
//
//   inline const state::FutureProvider lowStockReportProvider{[](state::Ref ref) -> async::Task<Lines> {
//     ref.watch(tenantEpochProvider);
//     refreshOnChanges(ref, "stock product warehouse stock_movement");
//     ...
//   }};
//
// A page that reloads by itself while it is open listens to the merged ticks instead:
//
//   changes_ = listen(relatedChangesProvider("stock product"), [this](auto*, const auto&) { reload(); });

#include <exception>
#include <functional>
#include <string>

#include "async/cancellation.hpp"
#include "async/task.hpp"

#include "state/provider.hpp"

// From this build on, the first notice of one of the blank-separated `types` (or of "*") starts a
// 400-millisecond window; notices within it are merged, and at its end the provider is invalidated once.
// The listening ends when the provider rebuilds or is disposed.
void refreshOnChanges(const state::Ref& ref, std::string types);
// The same, with `first` run and waited for at the end of each window before the provider is invalidated,
// for a provider that answers from the device's copy: `first` reads that copy again from the server. A
// failure of `first` is logged, and the provider is invalidated all the same.
void refreshOnChanges(const state::Ref& ref, std::string types, std::function<async::Task<void>()> first);

// From this call on, each time the server is reached again after it was out of reach, `reload` runs: a
// read that failed while the server was away is made again even when no write waited on the device (no
// push pass runs then). The listening ends when the provider rebuilds or is disposed; called on a provider
// no longer mounted it does nothing.
void refreshOnServerReturn(const state::Ref& ref, std::function<void()> reload);

// Whether a failed read failed because the server was out of reach (no connection, a time-out, a gateway's
// 502, 503 or 504), not because the server refused it or answered what could not be read.
bool readFailedOutOfReach(const std::exception_ptr& failure);

// After a failed read: when it failed with the server out of reach, the provider is read again the next time
// the server is reached. A refusal (a 403, a 404, a malformed answer) stays as it is: the server's return
// does not change it.
void readAgainOnServerReturnAfter(const state::Ref& ref, const std::exception_ptr& failure);

// A provider's read that reads again by itself once the server is reached, when it failed with the server
// out of reach: meanwhile its failure is the provider's error (said on the page, never as an empty list); an
// answer, and a refusal, are kept as they came.
//
//   co_return co_await readAgainOnServerReturn(ref, repository->rooms());
template <typename T>
async::Task<T> readAgainOnServerReturn(state::Ref ref, async::Task<T> read) {
  std::exception_ptr failure;
  try {
    co_return co_await std::move(read);
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  readAgainOnServerReturnAfter(ref, failure);
  std::rethrow_exception(failure);
}

// One member per list of blank-separated entity types: a count of the merged bursts of their change
// notices (1, 2, 3, ...), each tick 400 milliseconds after the first notice of its burst. A member lives
// as long as its container.
extern const state::StreamProviderFamily<int, std::string> relatedChangesProvider;

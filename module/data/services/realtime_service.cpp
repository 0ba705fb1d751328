#include "data/services/realtime_service.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/storage_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<RealtimeService>& realtimeServiceSlot() {
  static std::unique_ptr<RealtimeService> service;
  return service;
}

void completeOnce(std::optional<async::Completer<void>>& signal) {
  if (signal && !signal->isCompleted()) signal->complete();
}

// A refusal that will not go away by retrying: the server said 401 or 403, or the client refused to send.
bool isRefusal(const ApiException& error) {
  const auto status = error.status();
  if (status == 401 || status == 403) return true;
  return error.failure() && !error.failure()->response() && error.failure()->kind() == net::FailureKind::cancelled;
}

}  // namespace

std::optional<RealtimeEvent> RealtimeEvent::tryParse(std::string_view text) {
  const json parsed = json::parse(trimView(text), nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const JsonFields fields(parsed);
  const auto* type = fields.find("type");
  if (!type) return std::nullopt;
  auto typeText = json_value::text(*type);
  if (!typeText || typeText->empty()) return std::nullopt;
  RealtimeEvent event;
  event.type = *typeText;
  if (const auto* id = fields.find("id")) {
    if (id->is_number_integer()) {
      event.id = id->get<std::int64_t>();
    } else if (id->is_string()) {
      event.id = json_value::integer(*id);
    }
  }
  if (const auto* op = fields.find("op")) event.op = json_value::text(*op).value_or(op->dump());
  return event;
}

std::vector<std::string> EventLineSplitter::push(std::string_view chunk) {
  std::vector<std::string> lines;
  for (char c : chunk) {
    if (c == '\n') {
      if (!afterCarriageReturn_) lines.push_back(std::exchange(pending_, {}));
      afterCarriageReturn_ = false;
    } else if (c == '\r') {
      lines.push_back(std::exchange(pending_, {}));
      afterCarriageReturn_ = true;
    } else {
      pending_ += c;
      afterCarriageReturn_ = false;
    }
  }
  return lines;
}

RealtimeService& RealtimeService::instance() {
  auto& service = realtimeServiceSlot();
  if (!service) service = std::make_unique<RealtimeService>();
  return *service;
}

void RealtimeService::reset() { realtimeServiceSlot() = std::make_unique<RealtimeService>(); }

RealtimeService::~RealtimeService() { stop(); }

async::Duration RealtimeService::backoffDelay(int failures) {
  if (failures <= 0) return std::chrono::seconds(2);
  const int shift = std::clamp(failures - 1, 0, 4);
  return std::chrono::seconds(std::clamp(2 << shift, 2, 30));
}

void RealtimeService::start() {
  if (running_) {
    wake();
    return;
  }
  running_ = true;
  lastSignalAt_.reset();
  const auto generation = ++runGeneration_;
  auto& connectivity = ConnectivityService::instance();
  connectionSubscription_ = connectivity.onConnectionChange().listen([this](bool online) {
    if (online) {
      wake();
    } else {
      dropConnection();
    }
  });
  manualModeSubscription_ = connectivity.onManualModeChange().listen([this](bool on) {
    if (on) {
      dropConnection();
    } else {
      wake();
    }
  });
  async::spawn(run(generation), "event stream");
}

void RealtimeService::stop() {
  if (!running_) return;
  running_ = false;
  ++runGeneration_;
  connectionSubscription_.cancel();
  manualModeSubscription_.cancel();
  signalTimer_.cancel();
  dropConnection();
  wake();
}

void RealtimeService::stopSelf() {
  running_ = false;
  ++runGeneration_;
  dropConnection();
}

void RealtimeService::dropConnection() {
  lineSubscription_.cancel();
  request_.cancel();
  completeOnce(connectionDone_);
}

void RealtimeService::wake() { completeOnce(wakeSignal_); }

async::Task<void> RealtimeService::sleepFor(async::Duration delay) {
  async::Completer<void> signal;
  wakeSignal_ = signal;
  async::ScopedTimer timer = async::Loop::current().startTimer(delay, [signal]() mutable {
    if (!signal.isCompleted()) signal.complete();
  });
  co_await signal.task();
}

async::Task<bool> RealtimeService::canConnect() {
  if (!ConnectivityService::instance().isConnected()) co_return false;
  const auto token = co_await StorageService::getToken();
  co_return token && !token->empty();
}

async::Task<void> RealtimeService::run(std::uint64_t generation) {
  auto alive = lifetime_.token();
  int failures = 0;
  while (alive && running_ && runGeneration_ == generation) {
    const bool ready = co_await canConnect();
    if (!alive) co_return;
    if (!ready) {
      co_await sleepFor(kOfflineRecheck);
      continue;
    }
    const auto elapsed = co_await connectOnce(generation);
    if (!alive || !running_ || runGeneration_ != generation) co_return;
    failures = elapsed <= kShortAttempt ? failures + 1 : 0;
    co_await sleepFor(backoffDelay(failures));
  }
}

async::Task<async::Duration> RealtimeService::connectOnce(std::uint64_t generation) {
  auto alive = lifetime_.token();
  auto& loop = async::Loop::current();
  const auto startedAt = loop.now();
  async::Completer<void> done;
  connectionDone_ = done;
  request_ = async::CancellationSource();

  ApiCall call;
  call.options.headers.set("Accept", "text/event-stream");
  call.options.responseType = net::ResponseType::stream;
  call.options.receiveTimeout = kReceiveTimeout;
  call.options.cancellation = request_.token();
  std::optional<ApiResponse> answer;
  try {
    answer = co_await ApiService::instance().get(kPath, std::move(call));
  } catch (const ApiException& error) {
    // A connection this service dropped itself (offline, manual offline mode) ends as cancelled too; that
    // is no refusal, and the loop goes on once the device is back.
    if (alive && !done.isCompleted() && isRefusal(error)) stopSelf();
  } catch (const std::exception&) {
    // Ends the attempt; the loop retries after its back-off.
  }
  if (!alive) co_return async::Duration{};
  if (!answer || !answer->stream.valid() || runGeneration_ != generation || done.isCompleted()) {
    co_return loop.now() - startedAt;
  }

  if (!lastSignalAt_ || loop.now() - *lastSignalAt_ >= kSignalSpacing) {
    lastSignalAt_ = loop.now();
    signalTimer_ = loop.startTimer(kSignalDelay, [this] { documentsChanged_.announce(async::Unit{}); });
  }

  auto splitter = std::make_shared<EventLineSplitter>();
  lineSubscription_ = answer->stream.listen(
      [this, splitter, done](std::string chunk) mutable {
        for (const auto& line : splitter->push(chunk)) {
          if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) {
            if (!done.isCompleted()) done.complete();
            return;
          }
          if (!line.starts_with("data:")) continue;
          if (auto event = RealtimeEvent::tryParse(std::string_view(line).substr(5))) events_.announce(std::move(*event));
        }
      },
      [done](std::exception_ptr) mutable {
        if (!done.isCompleted()) done.complete();
      },
      [done]() mutable {
        if (!done.isCompleted()) done.complete();
      });
  co_await done.task();
  if (!alive) co_return async::Duration{};
  lineSubscription_.cancel();
  co_return loop.now() - startedAt;
}

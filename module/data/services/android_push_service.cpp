/*
 * Keeps one process-wide push service whose start always ends in false. That outcome goes into
 * `started_` and is copied to `enabled_`, which `registerDevice` tests before it stores a schema
 * and user; `release` clears both again.
 */
#include "data/services/android_push_service.hpp"

#include <memory>

namespace {

std::unique_ptr<AndroidPushService>& pushServiceSlot() {
  static std::unique_ptr<AndroidPushService> service;
  return service;
}

}  // namespace

AndroidPushService& AndroidPushService::instance() {
  auto& service = pushServiceSlot();
  if (!service) service = std::make_unique<AndroidPushService>();
  return *service;
}

// The former service is destroyed here, so a reference taken from `instance()` before this call
// must not be used after it.
void AndroidPushService::reset() { pushServiceSlot() = std::make_unique<AndroidPushService>(); }

async::Task<bool> AndroidPushService::initialize() {
  // The desktop has no push-message service: the outcome is false at once and stays so.
  if (!started_) started_ = false;
  enabled_ = *started_;
  co_return *started_;
}

async::Task<std::optional<nlohmann::json>> AndroidPushService::initialMessage() { co_return std::nullopt; }

async::Task<void> AndroidPushService::registerDevice(std::optional<std::string>, bool, std::optional<std::int64_t> userId,
                                                     std::string schema) {
  // `enabled_` takes its value from `started_`, which is false, so the call ends here and the
  // pending fields stay empty.
  if (!enabled_ || schema.empty()) co_return;
  pendingSchema_ = std::move(schema);
  pendingUser_ = userId;
}

async::Task<void> AndroidPushService::release(bool) {
  pendingSchema_.reset();
  pendingUser_.reset();
  co_return;
}

#pragma once
// How the business sends notices: e-mail, text messages, push and webhooks, and which events notify.
// The mail password stays on the server; this record has no field for it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct NotificationConfig {
  std::optional<std::int64_t> id;
  bool emailEnabled = false;
  std::string emailProvider = "smtp";
  std::optional<std::string> emailProviderDisplay;
  std::optional<std::string> smtpHost;
  std::int64_t smtpPort = 587;
  std::optional<std::string> smtpUsername;
  bool smtpUseTls = false;
  bool smsEnabled = false;
  std::optional<std::string> smsProvider;
  std::optional<std::string> smsProviderDisplay;
  std::optional<std::string> smsSenderId;
  bool pushEnabled = false;
  bool webhookEnabled = false;
  std::optional<std::string> webhookUrl;
  std::optional<std::vector<std::string>> webhookEvents;
  bool notifyLowStock = false;
  bool notifyNewOrder = false;
  bool notifyOrderCompleted = false;
  bool notifyPaymentReceived = false;
  bool notifySessionVariance = false;
  bool notifyLeaveRequest = false;
  bool notifyPoApproval = false;
  bool notifyDailySummary = false;
  std::optional<std::string> dailySummaryTime;
  bool notifyEmailReceiptToCustomer = false;
  bool notifySmsReceiptToCustomer = false;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts and "webhook_events" a list (JsonReadError otherwise); the port and the flags
  // are read tolerantly.
  static NotificationConfig fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const NotificationConfig&) const = default;
};

/*
 * Declares the notification settings from a single macro list that gives each field its type,
 * member name, default, JSON key, reader and writing rule. The struct expands the list into data
 * members, and the source file expands it again into the table that fromJson and toJson work from.
 * A new setting therefore needs one new row and nothing else.
 */
#pragma once
// How the business sends notices: e-mail, text messages, push and webhooks, and which events notify.
// The mail password stays on the server; this record has no field for it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The rd:: readers resolve only where the field table is expanded; this header does not declare
// them. A flag's default stands twice in its row, and the one given to rd::flag decides when the
// key is missing, so change both together. The port keeps 587 when it is missing or unreadable,
// while the text "2525" reads as 2525. In "webhook_events" a missing list stays absent, but an
// empty list is kept as present and empty.
#define TAVRIN_NOTIFICATION_CONFIG_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::optInteger, Put::ifSet) \
  F(R, bool, emailEnabled, false, "email_enabled", rd::flag(false)) \
  F(R, std::string, emailProvider, "smtp", "email_provider", rd::optText) \
  F(R, std::optional<std::string>, emailProviderDisplay, {}, "email_provider_display", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, smtpHost, {}, "smtp_host", rd::optText, Put::ifSet) \
  F(R, std::int64_t, smtpPort, 587, "smtp_port", rd::count) \
  F(R, std::optional<std::string>, smtpUsername, {}, "smtp_username", rd::optText, Put::ifSet) \
  F(R, bool, smtpUseTls, false, "smtp_use_tls", rd::flag(false)) \
  F(R, bool, smsEnabled, false, "sms_enabled", rd::flag(false)) \
  F(R, std::optional<std::string>, smsProvider, {}, "sms_provider", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, smsProviderDisplay, {}, "sms_provider_display", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, smsSenderId, {}, "sms_sender_id", rd::optText, Put::ifSet) \
  F(R, bool, pushEnabled, false, "push_enabled", rd::flag(false)) \
  F(R, bool, webhookEnabled, false, "webhook_enabled", rd::flag(false)) \
  F(R, std::optional<std::string>, webhookUrl, {}, "webhook_url", rd::optText, Put::ifSet) \
  F(R, std::optional<std::vector<std::string>>, webhookEvents, {}, "webhook_events", rd::textList, Put::ifSet) \
  F(R, bool, notifyLowStock, false, "notify_low_stock", rd::flag(false)) \
  F(R, bool, notifyNewOrder, false, "notify_new_order", rd::flag(false)) \
  F(R, bool, notifyOrderCompleted, false, "notify_order_completed", rd::flag(false)) \
  F(R, bool, notifyPaymentReceived, false, "notify_payment_received", rd::flag(false)) \
  F(R, bool, notifySessionVariance, false, "notify_session_variance", rd::flag(false)) \
  F(R, bool, notifyLeaveRequest, false, "notify_leave_request", rd::flag(false)) \
  F(R, bool, notifyPoApproval, false, "notify_po_approval", rd::flag(false)) \
  F(R, bool, notifyDailySummary, false, "notify_daily_summary", rd::flag(false)) \
  F(R, std::optional<std::string>, dailySummaryTime, {}, "daily_summary_time", rd::optText, Put::ifSet) \
  F(R, bool, notifyEmailReceiptToCustomer, false, "notify_email_receipt_to_customer", rd::flag(false)) \
  F(R, bool, notifySmsReceiptToCustomer, false, "notify_sms_receipt_to_customer", rd::flag(false)) \
  F(R, Timestamp, createdAt, {}, "created_at", rd::stamp) \
  F(R, Timestamp, updatedAt, {}, "updated_at", rd::stamp)
struct NotificationConfig {
  TAVRIN_NOTIFICATION_CONFIG_FIELDS(TAVRIN_RECORD_MEMBER, NotificationConfig)

  // Texts must be texts and "webhook_events" a list (JsonReadError otherwise); the port and the flags
  // are read tolerantly.
  static NotificationConfig fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  // Compares the time stamps too, so two reads of the same JSON without "created_at" can differ,
  // because each takes its own instant as the default.
  bool operator==(const NotificationConfig&) const = default;
};

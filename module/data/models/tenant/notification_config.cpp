#include "data/models/tenant/notification_config.hpp"

#include <utility>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

constexpr std::pair<const char*, bool NotificationConfig::*> eventFlags[] = {
    {"notify_low_stock", &NotificationConfig::notifyLowStock},
    {"notify_new_order", &NotificationConfig::notifyNewOrder},
    {"notify_order_completed", &NotificationConfig::notifyOrderCompleted},
    {"notify_payment_received", &NotificationConfig::notifyPaymentReceived},
    {"notify_session_variance", &NotificationConfig::notifySessionVariance},
    {"notify_leave_request", &NotificationConfig::notifyLeaveRequest},
    {"notify_po_approval", &NotificationConfig::notifyPoApproval},
    {"notify_daily_summary", &NotificationConfig::notifyDailySummary},
};

constexpr std::pair<const char*, std::optional<std::string> NotificationConfig::*> smsTexts[] = {
    {"sms_provider", &NotificationConfig::smsProvider},
    {"sms_provider_display", &NotificationConfig::smsProviderDisplay},
    {"sms_sender_id", &NotificationConfig::smsSenderId},
};

}  // namespace

NotificationConfig NotificationConfig::fromJson(const json& object) {
  requireObject(object, "notification settings");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  NotificationConfig n;
  n.id = fields.optInteger("id");
  n.emailEnabled = flag(fields, "email_enabled", false);
  n.emailProvider = fields.strictText("email_provider", n.emailProvider);
  n.emailProviderDisplay = fields.strictOptText("email_provider_display");
  n.smtpHost = fields.strictOptText("smtp_host");
  n.smtpPort = count(fields, "smtp_port", n.smtpPort);
  n.smtpUsername = fields.strictOptText("smtp_username");
  n.smtpUseTls = flag(fields, "smtp_use_tls", false);
  n.smsEnabled = flag(fields, "sms_enabled", false);
  for (const auto& [key, field] : smsTexts) n.*field = fields.strictOptText(key);
  n.pushEnabled = flag(fields, "push_enabled", false);
  n.webhookEnabled = flag(fields, "webhook_enabled", false);
  n.webhookUrl = fields.strictOptText("webhook_url");
  n.webhookEvents = textList(fields, "webhook_events");
  for (const auto& [key, field] : eventFlags) n.*field = flag(fields, key, false);
  n.dailySummaryTime = fields.strictOptText("daily_summary_time");
  n.notifyEmailReceiptToCustomer = flag(fields, "notify_email_receipt_to_customer", false);
  n.notifySmsReceiptToCustomer = flag(fields, "notify_sms_receipt_to_customer", false);
  n.createdAt = timestamp(fields, "created_at", now);
  n.updatedAt = timestamp(fields, "updated_at", now);
  return n;
}

json NotificationConfig::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["email_enabled"] = emailEnabled;
  out["email_provider"] = emailProvider;
  putIfPresent(out, "email_provider_display", emailProviderDisplay);
  putIfPresent(out, "smtp_host", smtpHost);
  out["smtp_port"] = smtpPort;
  putIfPresent(out, "smtp_username", smtpUsername);
  out["smtp_use_tls"] = smtpUseTls;
  out["sms_enabled"] = smsEnabled;
  for (const auto& [key, field] : smsTexts) putIfPresent(out, key, this->*field);
  out["push_enabled"] = pushEnabled;
  out["webhook_enabled"] = webhookEnabled;
  putIfPresent(out, "webhook_url", webhookUrl);
  putIfPresent(out, "webhook_events", webhookEvents);
  for (const auto& [key, field] : eventFlags) out[key] = this->*field;
  putIfPresent(out, "daily_summary_time", dailySummaryTime);
  out["notify_email_receipt_to_customer"] = notifyEmailReceiptToCustomer;
  out["notify_sms_receipt_to_customer"] = notifySmsReceiptToCustomer;
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}

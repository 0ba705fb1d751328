#include "data/models/tenant/notification_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;
using Settings = NotificationConfig;

const auto kNotificationConfigFields = std::tuple{
    jsonField("id", &Settings::id, rd::optInteger, Put::ifSet),
    jsonField("email_enabled", &Settings::emailEnabled, rd::flag(false)),
    jsonField("email_provider", &Settings::emailProvider, rd::optText),
    jsonField("email_provider_display", &Settings::emailProviderDisplay, rd::optText, Put::ifSet),
    jsonField("smtp_host", &Settings::smtpHost, rd::optText, Put::ifSet),
    jsonField("smtp_port", &Settings::smtpPort, rd::count),
    jsonField("smtp_username", &Settings::smtpUsername, rd::optText, Put::ifSet),
    jsonField("smtp_use_tls", &Settings::smtpUseTls, rd::flag(false)),
    jsonField("sms_enabled", &Settings::smsEnabled, rd::flag(false)),
    jsonField("sms_provider", &Settings::smsProvider, rd::optText, Put::ifSet),
    jsonField("sms_provider_display", &Settings::smsProviderDisplay, rd::optText, Put::ifSet),
    jsonField("sms_sender_id", &Settings::smsSenderId, rd::optText, Put::ifSet),
    jsonField("push_enabled", &Settings::pushEnabled, rd::flag(false)),
    jsonField("webhook_enabled", &Settings::webhookEnabled, rd::flag(false)),
    jsonField("webhook_url", &Settings::webhookUrl, rd::optText, Put::ifSet),
    jsonField("webhook_events", &Settings::webhookEvents, rd::textList, Put::ifSet),
    jsonField("notify_low_stock", &Settings::notifyLowStock, rd::flag(false)),
    jsonField("notify_new_order", &Settings::notifyNewOrder, rd::flag(false)),
    jsonField("notify_order_completed", &Settings::notifyOrderCompleted, rd::flag(false)),
    jsonField("notify_payment_received", &Settings::notifyPaymentReceived, rd::flag(false)),
    jsonField("notify_session_variance", &Settings::notifySessionVariance, rd::flag(false)),
    jsonField("notify_leave_request", &Settings::notifyLeaveRequest, rd::flag(false)),
    jsonField("notify_po_approval", &Settings::notifyPoApproval, rd::flag(false)),
    jsonField("notify_daily_summary", &Settings::notifyDailySummary, rd::flag(false)),
    jsonField("daily_summary_time", &Settings::dailySummaryTime, rd::optText, Put::ifSet),
    jsonField("notify_email_receipt_to_customer", &Settings::notifyEmailReceiptToCustomer, rd::flag(false)),
    jsonField("notify_sms_receipt_to_customer", &Settings::notifySmsReceiptToCustomer, rd::flag(false)),
    jsonField("created_at", &Settings::createdAt, rd::stamp),
    jsonField("updated_at", &Settings::updatedAt, rd::stamp),
};

}  // namespace

NotificationConfig NotificationConfig::fromJson(const json& object) {
  requireObject(object, "notification settings");
  return readFields<NotificationConfig>(object, kNotificationConfigFields, currentTimestamp());
}

json NotificationConfig::toJson() const { return writeFields<json>(*this, kNotificationConfigFields); }

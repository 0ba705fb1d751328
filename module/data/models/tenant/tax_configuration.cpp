#include "data/models/tenant/tax_configuration.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

TaxConfiguration TaxConfiguration::fromJson(const json& object) {
  requireObject(object, "tax rate");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  TaxConfiguration t;
  t.id = fields.optInteger("id");
  t.name = config_fields::name(fields);
  t.code = fields.strictText("code");
  t.externalRateId = fields.strictOptText("external_rate_id");
  t.taxType = fields.strictText("tax_type", t.taxType);
  t.rate = fields.number("rate", t.rate);
  t.rateDisplay = fields.strictOptText("rate_display");
  t.isCompound = flag(fields, "is_compound", false);
  t.isInclusive = flag(fields, "is_inclusive", false);
  t.applyTo = fields.strictText("apply_to", t.applyTo);
  t.registrationNumber = fields.strictOptText("registration_number");
  t.filingFrequency = fields.strictOptText("filing_frequency");
  t.effectiveFrom = optionalTimestamp(fields, "effective_from", now);
  t.effectiveTo = optionalTimestamp(fields, "effective_to", now);
  t.isDefault = flag(fields, "is_default", false);
  t.isActive = flag(fields, "is_active", false);
  t.description = fields.strictOptText("description");
  t.displayOnReceipt = flag(fields, "display_on_receipt", false);
  t.calculatedTax = optionalAmount(fields, "calculated_tax");
  t.createdAt = timestamp(fields, "created_at", now);
  t.updatedAt = timestamp(fields, "updated_at", now);
  return t;
}

json TaxConfiguration::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["name"] = name;
  out["code"] = code;
  if (externalRateId && !externalRateId->empty()) out["external_rate_id"] = *externalRateId;
  out["tax_type"] = taxType;
  out["rate"] = rate;
  putIfPresent(out, "rate_display", rateDisplay);
  out["is_compound"] = isCompound;
  out["is_inclusive"] = isInclusive;
  out["apply_to"] = applyTo;
  putIfPresent(out, "registration_number", registrationNumber);
  putIfPresent(out, "filing_frequency", filingFrequency);
  putIfPresent(out, "effective_from", effectiveFrom);
  putIfPresent(out, "effective_to", effectiveTo);
  out["is_default"] = isDefault;
  out["is_active"] = isActive;
  putIfPresent(out, "description", description);
  out["display_on_receipt"] = displayOnReceipt;
  putIfPresent(out, "calculated_tax", calculatedTax);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}

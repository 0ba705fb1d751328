/*
 * Converts a tax rate between its JSON record and the struct through one constant table that pairs
 * each key with a member, a reader and, where needed, a rule for writing. Reading checks that the
 * record is an object and then walks the table; writing walks the same table, so a row added there
 * works in both directions.
 */
#include "data/models/tenant/tax_configuration.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;
using Tax = TaxConfiguration;

// The name may come from three keys but is written under "name" alone: a record with only "label":
// "VAT" is written back as "name": "VAT".
const auto kFields = std::tuple{
    jsonField("id", &Tax::id, rd::optInteger, Put::ifSet),
    jsonField("name", &Tax::name, rd::name),
    jsonField("code", &Tax::code, rd::text),
    jsonField("external_rate_id", &Tax::externalRateId, rd::optText, Put::ifNotEmpty),
    jsonField("tax_type", &Tax::taxType, rd::optText),
    jsonField("rate", &Tax::rate, rd::optNumber),
    jsonField("rate_display", &Tax::rateDisplay, rd::optText, Put::ifSet),
    jsonField("is_compound", &Tax::isCompound, rd::flag(false)),
    jsonField("is_inclusive", &Tax::isInclusive, rd::flag(false)),
    jsonField("apply_to", &Tax::applyTo, rd::optText),
    jsonField("registration_number", &Tax::registrationNumber, rd::optText, Put::ifSet),
    jsonField("filing_frequency", &Tax::filingFrequency, rd::optText, Put::ifSet),
    jsonField("effective_from", &Tax::effectiveFrom, rd::optStamp, Put::ifSet),
    jsonField("effective_to", &Tax::effectiveTo, rd::optStamp, Put::ifSet),
    jsonField("is_default", &Tax::isDefault, rd::flag(false)),
    jsonField("is_active", &Tax::isActive, rd::flag(false)),
    jsonField("description", &Tax::description, rd::optText, Put::ifSet),
    jsonField("display_on_receipt", &Tax::displayOnReceipt, rd::flag(false)),
    jsonField("calculated_tax", &Tax::calculatedTax, rd::amount, Put::ifSet),
    jsonField("created_at", &Tax::createdAt, rd::stamp),
    jsonField("updated_at", &Tax::updatedAt, rd::stamp),
};

}  // namespace

TaxConfiguration TaxConfiguration::fromJson(const json& object) {
  requireObject(object, "tax rate");
  // The clock is read once per record, so its missing time stamps share one instant.
  return readFields<TaxConfiguration>(object, kFields, currentTimestamp());
}

json TaxConfiguration::toJson() const { return writeFields<json>(*this, kFields); }

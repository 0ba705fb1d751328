/*
 * Checks what is typed into the contact and address forms, shapes it for sending, and turns a
 * stored customer into rows of text. Stored records become entries through `of`, each field is
 * checked by name, and the body functions build the JSON. A check returns a message, or nothing
 * when the field is accepted. The body functions check nothing themselves, so the field checks
 * have to pass first; both sides trim the same way, so what was checked is what is sent. The
 * display half only reads its arguments and drops optional rows that have no content.
 */
#include "screens/customers/customer_detail_rules.hpp"

#include <chrono>
#include <regex>

#include "core/utils/business_locale.hpp"
#include "core/utils/countries.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"

namespace customer_detail {

namespace {

using json = nlohmann::json;

// Built once: compiling a pattern on every keystroke would cost more than the check.
const std::regex& emailPattern() {
  static const std::regex pattern("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$", std::regex::icase);
  return pattern;
}
const std::regex& phonePattern() {
  // Has no place for spaces, hyphens or brackets, so the text must go through normalizePhone
  // first. Eight digits fail, nine pass.
  static const std::regex pattern("^\\+?1?\\d{9,15}$");
  return pattern;
}

// Expects trimmed text, so outer spaces do not count against the limit. The limit itself is
// allowed: with 100, a count of 100 passes and 101 gives the message.
std::optional<std::string> tooLong(const std::string& trimmed, std::string_view label, std::size_t limit) {
  if (characterCount(trimmed) <= limit) return std::nullopt;
  return std::string(label) + " must be " + std::to_string(limit) + " characters or fewer";
}

// Looks the form up anew on each call, so a changed country changes labels, visibility and checks
// at once.
const CountryForm& formOf(const AddressEntries& entries) { return countryFormOf(entries.country); }

}  // namespace

// A missing value and one of spaces alone are both treated as empty, and that is reported before
// the length is looked at.
std::optional<std::string> requiredText(const std::optional<std::string>& value, std::string_view label, std::size_t limit) {
  const std::string trimmed = trimText(value.value_or(""));
  if (trimmed.empty()) return std::string(label) + " is required";
  return tooLong(trimmed, label, limit);
}

std::optional<std::string> optionalText(const std::optional<std::string>& value, std::string_view label, std::size_t limit) {
  return tooLong(trimText(value.value_or("")), label, limit);
}

// Text that cannot be read and numbers below 1 give the same empty result, so a caller cannot tell
// them apart. "0" gives nothing, "1" is the smallest accepted.
std::optional<std::int64_t> pointsOf(std::string_view text) {
  const std::optional<std::int64_t> points = readTypedWholeNumber(text);
  if (!points || *points < 1) return std::nullopt;
  return points;
}

// Drops only spaces, hyphens and round brackets: "(012) 345-6789" becomes "0123456789". Letters,
// dots and a plus sign stay, so the phone pattern still gets to judge them.
std::string normalizePhone(std::string_view phone) {
  std::string bare;
  for (const char c : trimText(phone)) {
    if (c != ' ' && c != '-' && c != '(' && c != ')') bare += c;
  }
  return bare;
}

// Checks the same normalized form that contactBody sends. Separators alone count as no phone,
// which is accepted.
std::optional<std::string> optionalPhone(const std::optional<std::string>& phone) {
  const std::string bare = normalizePhone(phone.value_or(""));
  if (bare.empty() || std::regex_match(bare, phonePattern())) return std::nullopt;
  return "Use 9 to 15 digits, optionally starting with +";
}

// Capitals are accepted here; contactBody lowers them when sending.
std::optional<std::string> optionalEmail(const std::optional<std::string>& email) {
  const std::string trimmed = trimText(email.value_or(""));
  if (trimmed.empty() || std::regex_match(trimmed, emailPattern())) return std::nullopt;
  return "Enter a valid email address";
}

// The key is what is stored and sent, the label what is shown. "other" has to stay in the table,
// because ContactEntries::of falls back to it.
const Relationship kRelationships[6] = {{"spouse", "Spouse"}, {"child", "Child"},   {"parent", "Parent"},
                                        {"sibling", "Sibling"}, {"emergency", "Emergency Contact"}, {"other", "Other"}};

std::string relationshipLabel(const std::string& relationship) {
  for (const auto& entry : kRelationships) {
    if (relationship == entry.key) return entry.label;
  }
  // A key not in the table is shown as it came, so an unknown relationship stays visible.
  return relationship;
}

// Missing optional texts become empty strings, and an empty relationship becomes "other", so the
// form starts with a listed choice.
ContactEntries ContactEntries::of(const CustomerContact& contact) {
  return {.name = contact.name, .phone = contact.phone.value_or(""), .email = contact.email.value_or(""),
          .notes = contact.notes.value_or(""), .relationship = contact.relationship.empty() ? "other" : contact.relationship,
          .emergency = contact.isEmergencyContact};
}

// The names match the keys of contactBody. Fields without a rule, such as "notes", give no error.
std::optional<std::string> contactFieldError(const ContactEntries& entries, std::string_view field) {
  if (field == "name") return requiredText(entries.name, "Contact name", 200);
  if (field == "phone") return optionalPhone(entries.phone);
  if (field == "email") return optionalEmail(entries.email);
  return std::nullopt;
}

// Empty fields are sent as empty strings, not left out. The phone and email are brought to one
// form here, so differences in separators or capitals do not reach the server.
json contactBody(const ContactEntries& entries) {
  return {{"name", trimText(entries.name)},
          {"relationship", entries.relationship},
          {"phone", normalizePhone(entries.phone)},
          {"email", lowerText(trimText(entries.email))},
          {"is_emergency_contact", entries.emergency},
          {"notes", trimText(entries.notes)}};
}

std::string addressCountryCode(std::string_view country, std::string_view businessCode) {
  const std::string trimmed = trimText(country);
  if (trimmed.empty()) return std::string(businessCode);
  // A country without a known code is kept as trimmed text, so a stored value is not lost by
  // opening the form.
  return countryCodeOf(trimmed).value_or(trimmed);
}

// The country is turned into a code here because the form lookup and addressBody both use
// entries.country as it stands.
AddressEntries AddressEntries::of(const CustomerAddress& address, std::string_view businessCode) {
  return {.line1 = address.addressLine1, .line2 = address.addressLine2.value_or(""), .city = address.city, .state = address.state,
          .country = addressCountryCode(address.country, businessCode), .postalCode = address.postalCode,
          .notes = address.notes.value_or(""), .type = address.addressType, .isDefault = address.isDefault};
}

AddressEntries AddressEntries::forNew(std::string_view businessCode) {
  // The empty country selects the business's own code; the other entries keep their member
  // defaults.
  return {.country = addressCountryCode("", businessCode)};
}

// The current text is passed along with the country's form, so the answer can depend on what is
// already entered.
bool AddressEntries::showsRegion() const { return formOf(*this).showsRegion(state); }
std::string AddressEntries::regionLabel() const {
  const CountryForm& form = formOf(*this);
  // The star marks a required field and appears only when the country has its own region label,
  // the same condition under which addressFieldError demands a value.
  return form.regionLabel ? std::string(*form.regionLabel) + " *" : std::string(form.regionLabelOrDefault());
}
bool AddressEntries::showsPostal() const { return formOf(*this).showsPostal(postalCode); }
std::string AddressEntries::postalLabel() const {
  const CountryForm& form = formOf(*this);
  return form.postalLabel ? std::string(*form.postalLabel) : "Postal code";
}

std::optional<std::string> addressFieldError(const AddressEntries& entries, std::string_view field) {
  if (field == "address_line1") return requiredText(entries.line1, "Address line 1");
  if (field == "address_line2") return optionalText(entries.line2, "Address line 2");
  if (field == "city") return requiredText(entries.city, "City", 100);
  if (field == "state") {
    const auto& label = formOf(entries).regionLabel;
    // A hidden region is not checked, since the user could not correct it, and one without a label
    // of its own is optional. Otherwise the bare label goes into the message, without the star.
    if (!entries.showsRegion() || !label) return std::nullopt;
    return requiredText(entries.state, *label, 100);
  }
  if (field == "postal_code") {
    // The postal code is never required; only its length is checked, and only while it is shown.
    if (!entries.showsPostal()) return std::nullopt;
    return optionalText(entries.postalCode, entries.postalLabel(), 20);
  }
  return std::nullopt;
}

// The region and postal code are sent whether or not the form shows them. The address type goes
// out as its wire name, not its label.
json addressBody(const AddressEntries& entries) {
  return {{"address_line1", trimText(entries.line1)},
          {"address_line2", trimText(entries.line2)},
          {"city", trimText(entries.city)},
          {"state", trimText(entries.state)},
          {"country", trimText(entries.country)},
          {"postal_code", trimText(entries.postalCode)},
          {"address_type", std::string(addressTypeTable.wire(entries.type))},
          {"is_default", entries.isDefault},
          {"notes", trimText(entries.notes)}};
}

// ---- the overview and the activity lists ----

namespace {

// Pads for a clock: 7 gives "07", 12 stays "12".
std::string twoDigits(long value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// A text kept only when it holds more than spaces.
std::optional<std::string> present(const std::optional<std::string>& text) {
  // Only the test uses the trimmed text; the text returned keeps its own spaces.
  if (!text || trimText(*text).empty()) return std::nullopt;
  return text;
}

std::string yesNo(bool value) { return value ? "Yes" : "No"; }

}  // namespace

std::string dateText(Timestamp at) {
  // floor rounds towards the past, so a time before 1970, such as a date of birth, keeps its day.
  // A plain cast would move noon on 31 December 1969 to 1 January 1970. No time zone is applied.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(at)};
  return BusinessLocale::date(day);
}

std::string dateTimeText(Timestamp at) {
  const auto midnight = std::chrono::floor<std::chrono::days>(at);
  // Subtracting midnight leaves a span from zero to just under 24 hours, also before 1970. Seconds
  // are cut, not rounded: 14:05:59 shows 14:05.
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::minutes>(at - midnight)};
  return dateText(at) + " " + twoDigits(time.hours().count()) + ":" + twoDigits(time.minutes().count());
}

// The panels always come in the same order and number. Identification and Employment are added
// even when all their fields are blank, so a caller can meet a panel without rows. `today` is
// passed in and used only for the age, which makes the result depend on the arguments alone.
std::vector<InfoPanel> overviewPanels(const Customer& c, Timestamp today) {
  std::vector<InfoPanel> panels;
  panels.push_back({"Customer activity",
                    {{"Total spent", PriceFormatter::format(c.totalSpent)},
                     {"Orders", std::to_string(c.totalOrders)},
                     {"Loyalty points", std::to_string(c.loyaltyPoints)},
                     {"Loyalty tier", c.loyaltyTier}}});

  InfoPanel personal{"Personal Information", {}};
  personal.rows.push_back({"Full Name", c.fullName()});
  personal.rows.push_back({"Display Name", c.preferredName.empty() ? c.fullName() : c.preferredName});
  personal.rows.push_back({"Email", c.email});
  personal.rows.push_back({"Phone", c.phone});
  if (auto v = present(c.alternativePhone)) personal.rows.push_back({"Alternative Phone", *v});
  if (c.dateOfBirth) {
    personal.rows.push_back({"Date of Birth", dateText(*c.dateOfBirth)});
    // The age row exists only beside a date of birth, and shows 0 when age() gives no value.
    personal.rows.push_back({"Age", std::to_string(c.age(today).value_or(0))});
  }
  personal.rows.push_back({"Gender", std::string(genderTable.label(c.gender))});
  if (c.maritalStatus) personal.rows.push_back({"Marital Status", std::string(maritalStatusTable.label(*c.maritalStatus))});
  if (auto v = present(c.nationality)) personal.rows.push_back({"Nationality", *v});
  panels.push_back(std::move(personal));

  InfoPanel identification{"Identification", {}};
  if (c.identificationType) identification.rows.push_back({"ID Type", std::string(identificationTypeTable.label(*c.identificationType))});
  if (auto v = present(c.identificationNumber)) identification.rows.push_back({"ID Number", *v});
  if (c.idExpiryDate) identification.rows.push_back({"ID Expiry", dateText(*c.idExpiryDate)});
  panels.push_back(std::move(identification));

  InfoPanel business{"Business", {}};
  if (auto v = present(c.companyName)) business.rows.push_back({"Company", *v});
  if (auto v = present(c.taxId)) business.rows.push_back({"TIN / Tax ID", *v});
  if (auto v = present(c.businessRegistration)) business.rows.push_back({"Registration", *v});
  business.rows.push_back({"Customer Type", std::string(customerTypeTable.label(c.customerType))});
  panels.push_back(std::move(business));

  InfoPanel employment{"Employment", {}};
  if (auto v = present(c.employerName)) employment.rows.push_back({"Employer", *v});
  if (auto v = present(c.employeeId)) employment.rows.push_back({"Employee ID", *v});
  if (auto v = present(c.department)) employment.rows.push_back({"Department", *v});
  panels.push_back(std::move(employment));

  std::string channels;
  // The separator goes before each channel but the first: "sms" and "email" become "sms, email".
  for (const std::string& channel : c.preferredCommunication) channels += (channels.empty() ? "" : ", ") + channel;
  panels.push_back({"Preferences",
                    {{"Communication", channels.empty() ? "None" : channels},
                     {"Marketing Opt-in", yesNo(c.marketingOptIn)},
                     {"SMS Opt-in", yesNo(c.smsOptIn)},
                     {"Email Opt-in", yesNo(c.emailOptIn)}}});

  InfoPanel status{"Status", {{"Status", c.isActive ? "Active" : "Inactive"}, {"Blacklisted", yesNo(c.isBlacklisted)}}};
  // A reason still stored for a customer who is not blacklisted is not shown.
  if (c.isBlacklisted) {
    if (auto v = present(c.blacklistReason)) status.rows.push_back({"Blacklist Reason", *v});
  }
  status.rows.push_back({"Loyalty Tier", c.loyaltyTier});
  status.rows.push_back({"Total Visits", std::to_string(c.totalVisits)});
  if (c.lastVisitDate) status.rows.push_back({"Last Visit", dateText(*c.lastVisitDate)});
  if (c.lastPurchaseDate) status.rows.push_back({"Last Purchase", dateText(*c.lastPurchaseDate)});
  panels.push_back(std::move(status));
  return panels;
}

// Earn and bonus always read as gains, an adjustment follows its own sign with 0 as a gain, and
// the remaining kinds read as losses. An adjustment of -30 gives "-30 pts", a bonus of 50 gives
// "+50 pts".
LoyaltyFigure loyaltyFigure(LoyaltyTransactionType type, std::int64_t points) {
  bool gain = type == LoyaltyTransactionType::earn || type == LoyaltyTransactionType::bonus;
  if (type == LoyaltyTransactionType::adjust) gain = points >= 0;
  // The kind gives the sign, so a deduction sent as a negative number does not read "--30".
  const std::uint64_t magnitude = points < 0 ? 0 - static_cast<std::uint64_t>(points) : static_cast<std::uint64_t>(points);
  // The magnitude is unsigned because the lowest 64-bit value has no positive counterpart in the
  // signed type; negating it there would overflow.
  return {.gain = gain, .text = std::string(gain ? "+" : "-") + std::to_string(magnitude) + " pts"};
}

}  // namespace customer_detail

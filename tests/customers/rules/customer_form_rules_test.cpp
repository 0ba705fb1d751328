// The customer form's rules without a screen: the phone, e-mail and address rules by country, the check of
// the whole form with the step it names, the body of a create and the changes an update sends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/customers/customer_form_rules.hpp"

namespace {

using json = nlohmann::json;
using namespace customer_form;

// Builds a form that passes the whole check: two names, a phone and a country, which does not
// start an address by itself. Tests change it from there, so an issue they see comes from their
// own change.
CustomerFormValues valid(std::string country = "MW") {
  CustomerFormValues v = CustomerFormValues::forNew(std::move(country));
  v.firstName = "Ann";
  v.lastName = "Banda";
  v.phone = "0999123456";
  return v;
}

// Each typed phone goes through the cleaning, the rule and the body, so the three cannot drift
// apart: what is checked is also what is sent.
TEST(CustomerFormRulesTest, PhonesAreCheckedAndSentWithoutSpacesHyphensOrParentheses) {
  struct Case {
    const char* typed;
    const char* normalised;
    std::optional<std::string> message;
  };
  // Letters are kept by the cleaning so that the rule can refuse them; dropping the "a" would
  // quietly turn "0999 12a 456" into another number. Text made of separators alone cleans to
  // nothing and is reported as missing, not as malformed. With a plus and a leading 1, fifteen
  // more digits pass and sixteen fail.
  const std::vector<Case> cases{
      {" (0999) 123-456 ", "0999123456", std::nullopt},
      {"+265 999 123 456", "+265999123456", std::nullopt},
      {"12345678", "12345678", "Use 9 to 15 digits, optionally starting with +"},
      {"+1123456789012345", "+1123456789012345", std::nullopt},  // a plus, a 1 and fifteen digits
      {"+11234567890123456", "+11234567890123456", "Use 9 to 15 digits, optionally starting with +"},
      {"0999 12a 456", "099912a456", "Use 9 to 15 digits, optionally starting with +"},
      {" - ( ) ", "", "Phone is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(normalisePhone(c.typed), c.normalised);
    EXPECT_EQ(phoneRule(c.typed), c.message);
    CustomerFormValues v = valid();
    v.phone = c.typed;
    // The body is built without checking: "12345678" is sent although the rule refuses it, so
    // validation has to run before a save.
    EXPECT_EQ(customerPayload(v, "MWK")["phone"], c.normalised);
  }
}

TEST(CustomerFormRulesTest, AnEmailIsOptionalUntilAPortalLoginIsBeingCreated) {
  struct Case {
    const char* typed;
    bool portal;
    std::optional<std::string> message;
  };
  // The portal flag makes a blank entry an error and leaves the format rule as it is. Spaces
  // around the address are trimmed, but one inside it is refused.
  const std::vector<Case> cases{
      {"", false, std::nullopt},
      {"  ", true, "Email is required"},
      {" Ann.Banda+shop@Example.MW ", false, std::nullopt},
      {"ann@example", false, "Enter a valid email address"},
      {"ann banda@example.com", true, "Enter a valid email address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(emailRule(c.typed, c.portal), c.message);
  }
  CustomerFormValues v = valid();
  v.email = " Ann.Banda@Example.MW ";
  // The rule accepts capitals, and the body sends the address trimmed and in lower case.
  EXPECT_EQ(customerPayload(v, "MWK")["email"], "ann.banda@example.mw");
  // The switch counts only for a customer without a login.
  v.email.clear();
  v.createPortalLogin = true;
  v.temporaryPassword = "secret-123";
  // The password is long enough, so the missing email is the one problem. The number in an Issue
  // is the step to open, counted from 0.
  EXPECT_EQ(firstCustomerValidationIssue(v), (Issue{0, "Email is required"}));
  // The switch and the password are still set, but an existing login makes the check ignore both.
  v.hasUserAccount = true;
  EXPECT_EQ(firstCustomerValidationIssue(v), std::nullopt);
}

TEST(CustomerFormRulesTest, TheAddressIsRequiredOnceStartedWithTheCountrysLabels) {
  struct Case {
    const char* name;
    const char* country;
    std::function<void(CustomerFormValues&)> fill;
    std::optional<Issue> issue;
  };
  const std::vector<Case> cases{
      {"all blank", "MW", [](CustomerFormValues&) {}, std::nullopt},
      {"only a postal code", "KE", [](CustomerFormValues& v) { v.postalCode = "00100"; }, Issue{2, "Address line 1 is required"}},
      {"then the city", "KE", [](CustomerFormValues& v) { v.postalCode = "00100"; v.addressLine1 = "Moi Ave"; },
       Issue{2, "City is required"}},
      {"then the country's region", "KE",
       [](CustomerFormValues& v) { v.postalCode = "00100"; v.addressLine1 = "Moi Ave"; v.city = "Nairobi"; },
       Issue{2, "County is required"}},
      {"Malawi's district", "MW", [](CustomerFormValues& v) { v.addressLine1 = "Area 47"; v.city = "Lilongwe"; },
       Issue{2, "District is required"}},
      {"a country without regions", "SG", [](CustomerFormValues& v) { v.addressLine1 = "1 Orchard Rd"; v.city = "Singapore"; },
       std::nullopt},
      {"line 2 alone starts it", "MW", [](CustomerFormValues& v) { v.addressLine2 = "Flat 2"; }, Issue{2, "Address line 1 is required"}},
      {"the country alone does not", "ZA", [](CustomerFormValues& v) { v.country = "ZA"; }, std::nullopt},
      {"a long city", "ZA",
       [](CustomerFormValues& v) { v.addressLine1 = "1 Long St"; v.city = std::string(101, 'c'); v.state = "Western Cape"; },
       Issue{2, "City must be 100 characters or fewer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CustomerFormValues v = valid(c.country);
    c.fill(v);
    EXPECT_EQ(firstCustomerValidationIssue(v), c.issue);
  }

  // Fields shown by country: Malawi has no postal field until one is filled; the labels follow the country.
  CustomerFormValues v = valid("MW");
  EXPECT_TRUE(v.showsRegion());
  EXPECT_FALSE(v.showsPostal());
  // The list holds the fields visible for these values: the state is in it and the postal code is
  // not. It depends on the country and on what is filled, so a list taken earlier can be out of
  // date.
  EXPECT_EQ(stepFields(v, 2), (std::vector<std::string>{"address_line1", "address_line2", "city", "state", "company_name", "tax_id",
                                                          "business_registration", "employer", "employee_id", "department"}));
  v.postalCode = "265";
  // Malawi still has no postal code of its own; the filled value is what brings the field into
  // view.
  EXPECT_TRUE(v.showsPostal());
  EXPECT_EQ(v.postalLabel(), "Postal code");
  EXPECT_EQ(v.regionLabel(), "District");
  EXPECT_EQ(v.taxLabel(), "TPIN");
  v.country = "SG";
  EXPECT_FALSE(v.showsRegion());
  // The same holds for the region: a filled state shows the field even in a country without
  // regions.
  v.state = "Central";
  EXPECT_TRUE(v.showsRegion());
  EXPECT_EQ(fieldError(v, "state"), std::nullopt);
  v.taxId = std::string(51, '9');
  // The message uses the country's name for the tax number, which was TPIN under Malawi and is UEN
  // under Singapore.
  EXPECT_EQ(fieldError(v, "tax_id"), "UEN must be 50 characters or fewer");
}

TEST(CustomerFormRulesTest, TheWholeFormCheckNamesTheStepOfTheFirstProblem) {
  struct Case {
    const char* name;
    std::function<void(CustomerFormValues&)> change;
    Issue issue;
  };
  // Every case breaks one rule of a valid form. The ID type and number need each other: a type
  // alone asks for the number in step 1, and a number alone asks for the type. The last case fills
  // the email first, as the portal switch would otherwise make that a problem too.
  const std::vector<Case> cases{
      {"no first name", [](CustomerFormValues& v) { v.firstName = " "; }, {0, "First name is required"}},
      {"a long last name", [](CustomerFormValues& v) { v.lastName = std::string(101, 'x'); }, {0, "Last name must be 100 characters or fewer"}},
      {"an ID type without number", [](CustomerFormValues& v) { v.identificationType = IdentificationType::passport; },
       {1, "ID number is required when ID type is selected"}},
      {"a number without type", [](CustomerFormValues& v) { v.identificationNumber = "A123"; }, {1, "Select an ID type first"}},
      {"an employer that is no number", [](CustomerFormValues& v) { v.employerId = "12a"; }, {2, "Use a valid employer ID"}},
      {"long notes", [](CustomerFormValues& v) { v.notes = std::string(1001, 'n'); }, {3, "Notes must be 1000 characters or fewer"}},
      {"a seven-character password", [](CustomerFormValues& v) {
         v.email = "ann@example.com";
         v.createPortalLogin = true;
         v.temporaryPassword = "abcdefg";
       },
       {0, "Temporary password must be at least 8 characters"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CustomerFormValues v = valid();
    c.change(v);
    EXPECT_EQ(firstCustomerValidationIssue(v), c.issue);
  }
  // Fields the check leaves to their step: the middle name is checked only by its field.
  CustomerFormValues v = valid();
  v.middleName = std::string(101, 'm');
  EXPECT_EQ(firstCustomerValidationIssue(v), std::nullopt);
  // Checking by field key finds what the whole-form check passes over, so the two do not replace
  // each other.
  EXPECT_EQ(fieldError(v, "middle_name"), "Middle name must be 100 characters or fewer");
}

// Unlike names and emails, the password is not trimmed: the leading space counts towards the eight
// characters and is sent. Trimming it in one place would make the stored password differ from the
// one typed.
TEST(CustomerFormRulesTest, APasswordWithSpacesIsCheckedAndSentAsTyped) {
  CustomerFormValues v = valid();
  v.email = "ann@example.com";
  v.createPortalLogin = true;
  v.temporaryPassword = " abcdefg";  // eight characters as typed, seven without the space
  EXPECT_EQ(temporaryPasswordRule(v), std::nullopt);
  EXPECT_EQ(firstCustomerValidationIssue(v), std::nullopt);
  const auto body = customerPayload(v, "MWK");
  EXPECT_EQ(body["create_user_account"], true);
  // The body uses a key of its own for the password, account_password, beside the
  // create_user_account flag.
  EXPECT_EQ(body["account_password"], " abcdefg");
  // Seven characters including the space, so one too few. The field's message is shorter than the
  // one the whole-form check gives for the same rule.
  v.temporaryPassword = "abc 123";
  EXPECT_EQ(temporaryPasswordRule(v), "Min 8 characters");
  v.temporaryPassword.clear();
  EXPECT_EQ(temporaryPasswordRule(v), "Temporary password is required");
  // Without the switch nothing of the login is sent.
  v.createPortalLogin = false;
  // A password left in the field after the switch is turned off must not leave the form.
  v.temporaryPassword = "leftover-secret";
  EXPECT_FALSE(customerPayload(v, "MWK").contains("account_password"));
  EXPECT_FALSE(customerPayload(v, "MWK").contains("create_user_account"));
}

TEST(CustomerFormRulesTest, ACreateSendsEveryFieldInTheFormsOrder) {
  CustomerFormValues v = valid();
  v.middleName = "  ";
  v.dateOfBirth = "1990-05-01";
  // The employer is typed as text with spaces around it and sent as the number 42.
  v.employerId = " 42 ";
  v.togglePreference("sms");
  v.togglePreference("email");
  v.togglePreference("email");  // twice: as it was
  // Tags are trimmed and blank ones ignored, but a repeated tag is kept, so the body carries "vip"
  // twice.
  v.addTag("  vip  ");
  v.addTag("   ");
  v.addTag("vip");
  const auto body = customerPayload(v, "MWK");
  std::vector<std::string> keys;
  // The keys are read in the order the body holds them. The expected list is not alphabetical, so
  // the body needs a JSON type that keeps insertion order; plain json would sort the keys. The ID
  // type is missing from the list because none was chosen, while the empty ID number is sent.
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "first_name", "last_name", "middle_name", "preferred_name", "email", "phone", "alternative_phone",
                      "date_of_birth", "gender", "nationality", "identification_number", "address_line1",
                      "address_line2", "city", "state", "country", "postal_code", "company_name", "tax_id",
                      "business_registration", "customer_type", "employee_id", "department", "preferred_communication",
                      "preferred_language", "preferred_currency", "marketing_opt_in", "sms_opt_in", "email_opt_in", "notes",
                      "tags", "is_active", "employer"}));
  // Spaces alone are sent as empty text; the key is not dropped.
  EXPECT_EQ(body["middle_name"], "");
  EXPECT_EQ(body["gender"], "prefer_not_to_say");
  // A marital status nobody chose is not sent; one chosen is.
  EXPECT_FALSE(body.contains("marital_status"));
  CustomerFormValues married = v;
  married.maritalStatus = MaritalStatus::married;
  EXPECT_EQ(customerPayload(married, "MWK")["marital_status"], "married");
  EXPECT_EQ(body["country"], "MW");
  EXPECT_EQ(body["customer_type"], "regular");
  EXPECT_EQ(body["preferred_language"], "en");
  // The currency is the one passed in by the caller.
  EXPECT_EQ(body["preferred_currency"], "MWK");
  EXPECT_EQ(body["employer"], 42);
  // Converting to plain json lets the ordered value be compared with an ordinary array.
  EXPECT_EQ(json(body["preferred_communication"]), json::array({"sms"}));
  EXPECT_EQ(json(body["tags"]), json::array({"vip", "vip"}));
  v.employerId.clear();
  // On a create an empty employer is left out, whereas an update sends null to remove the stored
  // one.
  EXPECT_FALSE(customerPayload(v, "MWK").contains("employer"));
}

TEST(CustomerFormRulesTest, AnUpdateSendsOnlyWhatTheUserChanged) {
  // The record differs from the form's own shape on purpose-built points: the country is a name,
  // the preferences are one comma-separated string, and the employer is a number under
  // employer_id, though it is sent as employer.
  const Customer customer = Customer::fromJson(json{
      {"id", 7}, {"first_name", "Ann"}, {"middle_name", "Tiwonge"}, {"last_name", "Banda"}, {"email", "Ann@Example.com"},
      {"phone", "+265 999 123 456"}, {"country", "Malawi"}, {"identification_type", "passport"},
      {"identification_number", "MA123"}, {"employer_id", 3}, {"preferred_language", "ny"}, {"preferred_currency", "ZAR"},
      {"preferred_communication", "sms, email"}, {"tags", json::array({"vip"})}, {"date_of_birth", "1990-05-01"}});
  // The second argument is the country to use when the customer has none; here "Malawi" is
  // recognised, so "ZM" is not used.
  const CustomerFormValues initial = CustomerFormValues::of(customer, "ZM");
  EXPECT_EQ(initial.country, "MW");
  EXPECT_EQ(initial.dateOfBirth, "1990-05-01");
  EXPECT_EQ(initial.employerId, "3");
  // Nothing changed: nothing to send, neither the language nor the currency the form would force.
  EXPECT_TRUE(customerUpdateBody(initial, initial, "MWK").empty());

  struct Case {
    const char* name;
    std::function<void(CustomerFormValues&)> change;
    json sent;
  };
  // Emptying depends on the field: the middle name and ID number are sent as empty text, the ID
  // type and employer as null. Adding a tag sends the whole list, not the new tag alone.
  const std::vector<Case> cases{
      {"the phone alone", [](CustomerFormValues& v) { v.phone = "0888 765 432"; }, {{"phone", "0888765432"}}},
      {"the middle name cleared", [](CustomerFormValues& v) { v.middleName.clear(); }, {{"middle_name", ""}}},
      {"no ID type", [](CustomerFormValues& v) { v.identificationType.reset(); v.identificationNumber.clear(); },
       {{"identification_type", nullptr}, {"identification_number", ""}}},
      {"the employer emptied", [](CustomerFormValues& v) { v.employerId = " "; }, {{"employer", nullptr}}},
      {"a tag added", [](CustomerFormValues& v) { v.addTag("wholesale"); }, {{"tags", {"vip", "wholesale"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own copy, so one change does not carry over into the next.
    CustomerFormValues current = initial;
    c.change(current);
    // The whole body is compared, so an extra key for an untouched field would fail as well.
    EXPECT_EQ(json(customerUpdateBody(initial, current, "MWK")), c.sent);
  }
  // A customer without a country takes the business's.
  EXPECT_EQ(CustomerFormValues::of(Customer::fromJson(json{{"id", 1}, {"first_name", "B"}}), "ZM").country, "ZM");
}

}  // namespace

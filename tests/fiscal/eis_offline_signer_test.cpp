// The invoice number, the signed text, the signature and the verification address of an offline receipt,
// with the signature checked against python3's hmac module.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/models/fiscal/eis_offline_receipt.hpp"
#include "data/services/eis_offline_service.hpp"

namespace {

using json = nlohmann::json;

// Throws on a mistyped literal, where dereferencing the empty optional would be undefined.
Timestamp at(const char* iso) {
  auto value = parseIsoTimestamp(iso);
  if (!value) throw std::invalid_argument(iso);
  return *value;
}

// HMAC-SHA256 in base64url without padding, computed by python3 (text and key passed as hex).
std::string independentSignature(const std::string& text, const std::string& key) {
  // The bytes are taken as unsigned, so those above 7f, such as the two of the é in the example
  // key, still give two hex digits each.
  auto hex = [](const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
  };
  // Hex keeps the ampersands of the signed text and any quotes away from the shell. The arguments
  // are in hmac.new's order, key first and text second, the reverse of this function's parameters.
  const std::string command = fmt::format(
      "python3 -c 'import hmac,hashlib,base64,sys; "
      "d=hmac.new(bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), hashlib.sha256).digest(); "
      "print(base64.urlsafe_b64encode(d).decode().rstrip(\"=\"), end=\"\")' {} {}",
      hex(key), hex(text));
  // The deleter closes the pipe on every way out, also when appending to the text throws.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) throw std::runtime_error("python3 could not be started");
  std::string out;
  std::array<char, 128> buffer{};
  while (auto read = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), read);
  return out;
}

TEST(EisOfflineSigner, Base64DigitsBothWays) {
  // Digits run from the most significant down, without padding: 4096 is 1 * 64 * 64, so BAA.
  // INT64_MAX has 63 bits, which are ten full digits of 6 bits and a leading 7, written H.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "A"}, {-5, "A"}, {1, "B"}, {63, "/"}, {64, "BA"}, {4095, "//"}, {4096, "BAA"}, {12345, "DA5"},
      {2460371, "JYrT"}, {INT64_MAX, "H//////////"}};
  for (const auto& [value, digits] : cases) {
    EXPECT_EQ(EisOfflineSigner::base10ToBase64(value), digits) << value;
    // Negative values are all written as A, like zero, so they cannot be read back.
    if (value >= 0) {
      EXPECT_EQ(EisOfflineSigner::base64ToBase10(digits), value) << digits;
    }
  }
  for (const char* bad : {"", "B-A", "B_A", "BA=", "I//////////"}) {  // the last one is past 64 bits
    EXPECT_EQ(EisOfflineSigner::base64ToBase10(bad), std::nullopt) << bad;
  }
}

TEST(EisOfflineSigner, JulianDayOfTheUtcDate) {
  // The number belongs to the whole UTC date and changes at midnight, not at noon as the
  // astronomical Julian day does: 00:00 on 29 February gives 2460370 and 23:59:59.999 on 1 March
  // gives 2460371.
  EXPECT_EQ(EisOfflineSigner::julianDay(at("2000-01-01T12:00:00Z")), 2451545);
  EXPECT_EQ(EisOfflineSigner::julianDay(at("2024-02-29T00:00:00Z")), 2460370);
  EXPECT_EQ(EisOfflineSigner::julianDay(at("2024-03-01T23:59:59.999Z")), 2460371);
  EXPECT_EQ(EisOfflineSigner::julianDay(at("2024-01-01T00:00:00Z")), 2460311);
  // 01:30 in a zone two hours ahead of UTC is the previous UTC date.
  EXPECT_EQ(EisOfflineSigner::julianDay(at("2024-03-01T01:30:00+02:00")), 2460370);
}

TEST(EisOfflineSigner, MoneyRoundsTheProductHalfAwayFromZero) {
  // The amount is multiplied by 100 first, and that product is rounded. 0.125 gives 12.5 and so 13
  // cents, but 1.005 gives a double just below 100.5 and so 100 cents. -0.005 becomes -1 cent,
  // while -0.004 rounds to zero and must lose its sign, since the text is part of what gets
  // signed.
  const std::pair<double, const char*> cases[] = {{2.5, "2.50"},       {1234.5, "1234.50"}, {-3.456, "-3.46"},
                                                  {-0.004, "0.00"},    {1.005, "1.00"},     {0.125, "0.13"},
                                                  {-0.005, "-0.01"},   {0, "0.00"},         {206.9, "206.90"},
                                                  {1500, "1500.00"},   {1e12, "1000000000000.00"}};
  for (const auto& [amount, text] : cases) EXPECT_EQ(EisOfflineSigner::money(amount), text) << amount;
  EXPECT_THROW(EisOfflineSigner::money(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  // Finite amounts are refused as well once they are too large, while 1e12 above still passes.
  EXPECT_THROW(EisOfflineSigner::money(1e300), std::invalid_argument);
}

TEST(EisOfflineSigner, SerialOfAnInvoiceNumber) {
  EXPECT_EQ(EisOfflineSigner::serialOf("DA5-B-JYrT-BA"), 64);
  EXPECT_EQ(EisOfflineSigner::serialOf("  DA5-B-JYrT-BA \n"), 64);
  // BB is 65. Extra groups in front do no harm because the serial is taken from the end; fewer
  // than four groups give no serial.
  EXPECT_EQ(EisOfflineSigner::serialOf("X-DA5-B-JYrT-BB"), 65);  // the last of more than four groups
  EXPECT_EQ(EisOfflineSigner::serialOf("DA5-B-JYrT"), std::nullopt);
  // The fourth group exists but is empty, and an empty text is no number, not zero.
  EXPECT_EQ(EisOfflineSigner::serialOf("DA5-B-JYrT-"), std::nullopt);
  EXPECT_EQ(EisOfflineSigner::serialOf("DA5-B-JYrT-B_"), std::nullopt);
  EXPECT_EQ(EisOfflineSigner::serialOf(std::nullopt), std::nullopt);
}

// Taxpayer 12345, position 1, 2024-03-01, serial 64, 3 items, 1500 with 206.9 VAT.
EisOfflineSigner::Terms exampleTerms() {
  // The values are picked for their edge cases: a key with a character outside ASCII, milliseconds
  // in the time, amounts that need decimals filled in, and a base address ending in several
  // slashes.
  return {.signedAt = at("2024-03-01T10:15:30.250Z"),
          .numItems = 3,
          .secretKey = "s3cr3t-kéy",
          .serial = 64,
          .taxpayerId = 12345,
          .terminalPosition = 1,
          .total = 1500,
          .vat = 206.9,
          .validationBaseUrl = "https://verify.example/receipt///"};
}

TEST(EisOfflineSigner, IssuesTheReceiptOfTheExample) {
  const EisOfflineSigner::Terms terms = exampleTerms();
  const auto receipt = EisOfflineSigner::issue(terms);
  const std::string text = "TI=DA5-B-JYrT-BA&N=3&I=1500.00&V=206.90&T=JYrT";
  // signedText() takes amounts that are already formatted, so the signature covers the same digits
  // as the receipt shows. Formatting them differently in one place would break verification.
  EXPECT_EQ(EisOfflineSigner::signedText("DA5-B-JYrT-BA", 3, "1500.00", "206.90", 2460371), text);
  EXPECT_EQ(receipt.invoiceNumber, "DA5-B-JYrT-BA");
  EXPECT_EQ(receipt.offlineSignature, independentSignature(text, terms.secretKey));
  // HMAC-SHA256 gives 32 bytes, or 256 bits; at 6 bits a character that makes 43 characters once
  // the padding is dropped.
  EXPECT_EQ(receipt.offlineSignature.size(), 43u);
  EXPECT_EQ(receipt.offlineSignature.find_first_of("=+/"), std::string::npos);
  // The trailing slashes shrink to one before the question mark. The signature can follow
  // unescaped because its alphabet has no plus, slash or equals sign.
  EXPECT_EQ(receipt.validationUrl, "https://verify.example/receipt/?" + text + "&S=" + receipt.offlineSignature);
  EXPECT_EQ(receipt.invoiceTotal, "1500.00");
  EXPECT_EQ(receipt.vatAmount, "206.90");
  EXPECT_EQ(receipt.numItems, 3);
  EXPECT_EQ(receipt.invoiceDatetime, terms.signedAt);

  // The JSON form keeps its keys in order and reads back to the same receipt.
  const auto written = receipt.toJson();
  // A plain nlohmann::json sorts its keys and would begin with invoice_datetime, so this prefix
  // shows that the written order is kept.
  EXPECT_EQ(written.dump().substr(0, 19), R"({"invoice_number":")");
  EXPECT_EQ(written["invoice_datetime"], "2024-03-01T10:15:30.250Z");
  EXPECT_EQ(EisOfflineReceipt::fromJson(json::parse(written.dump())), receipt);
}

TEST(EisOfflineSigner, EncodesOnlyTheAddressAndContinuesAQuery) {
  // Taxpayer 62 and position 63 are the digits "+" and "/"; a signature of "-" and "_" stays as it is.
  EisOfflineSigner::Terms terms = exampleTerms();
  terms.numItems = 1;
  terms.secretKey = "k";
  terms.serial = 1;
  terms.taxpayerId = 62;
  terms.terminalPosition = 63;
  terms.total = 10;
  terms.vat = 0;
  // The base address already has a query, so the fields are joined with an ampersand and no slash
  // is added.
  terms.validationBaseUrl = "https://verify.example/check?lang=en";
  const auto receipt = EisOfflineSigner::issue(terms);
  EXPECT_EQ(receipt.invoiceNumber, "+-/-JYrT-B");
  EXPECT_EQ(receipt.validationUrl, "https://verify.example/check?lang=en&TI=%2B-%2F-JYrT-B&N=1&I=10.00&V=0.00&T=JYrT&S=" +
                                       receipt.offlineSignature);
  // The signature is made over the raw text, with + and / as they are; only the address has %2B
  // and %2F. Signing the escaped form would give a different signature.
  EXPECT_EQ(receipt.offlineSignature,
            independentSignature("TI=+-/-JYrT-B&N=1&I=10.00&V=0.00&T=JYrT", "k"));
}

TEST(EisOfflineSigner, ReceiptAndSetUpReadingsFailOnMissingOrMistypedKeys) {
  const json receipt = json::parse(R"({"invoice_number":"A-B-C-D","offline_signature":"x","validation_url":"u",
    "invoice_datetime":"2024-03-01T00:00:00.000Z","num_items":2,"invoice_total":"1.00","vat_amount":"0.10"})");
  // The unchanged receipt has to be readable, so that each failure below comes from the one key
  // that was altered.
  EXPECT_NO_THROW(EisOfflineReceipt::fromJson(receipt));
  for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{
           {"num_items", 2.5}, {"num_items", "2"}, {"invoice_total", 1.0}, {"invoice_datetime", "yesterday"}}) {
    // A fresh copy for each case, so that one altered key does not hide the next.
    json changed = receipt;
    changed[key] = value;
    EXPECT_THROW(EisOfflineReceipt::fromJson(changed), std::invalid_argument) << key;
  }
  json missing = receipt;
  missing.erase("vat_amount");
  EXPECT_THROW(EisOfflineReceipt::fromJson(missing), std::invalid_argument);

  const EisOfflineService::Setup setup{.clockOffsetMs = -1500, .taxpayerId = 12345, .terminalPosition = 1,
                                       .secretKey = "k", .validationBaseUrl = "https://v", .nextSerial = 64,
                                       .maxTransactionAgeHours = "72"};
  const auto stored = setup.toJson();
  // Comparing the whole text pins the key names, their order and the types, including the maximum
  // age as text.
  EXPECT_EQ(stored.dump(), R"({"clock_offset_ms":-1500,"taxpayer_id":12345,"terminal_position":1,"secret_key":"k",)"
                           R"("validation_base_url":"https://v","next_serial":64,"max_transaction_age_hours":"72"})");
  EXPECT_EQ(EisOfflineService::Setup::fromJson(json::parse(stored.dump())), setup);
  EXPECT_EQ(setup.withNextSerial(65).nextSerial, 65);
  // withNextSerial() returns a copy that differs in the serial alone, so setting it back gives an
  // equal set-up.
  EXPECT_EQ(setup.withNextSerial(65).withNextSerial(64), setup);
  json lenient = json::parse(R"({"taxpayer_id":12345.9,"terminal_position":1,"secret_key":"k",
    "validation_base_url":"https://v","next_serial":64,"max_transaction_age_hours":48})");
  // Reading a set-up is more forgiving than reading a receipt: 12345.9 is cut to 12345, a missing
  // clock offset counts as 0, and a numeric age becomes text, whereas num_items 2.5 was refused
  // above.
  const auto read = EisOfflineService::Setup::fromJson(lenient);
  EXPECT_EQ(read.taxpayerId, 12345);
  EXPECT_EQ(read.clockOffsetMs, 0);
  EXPECT_EQ(read.maxTransactionAgeHours, "48");
  for (const char* key : {"taxpayer_id", "terminal_position", "secret_key", "validation_base_url", "next_serial"}) {
    json changed = lenient;
    changed.erase(key);
    EXPECT_THROW(EisOfflineService::Setup::fromJson(changed), std::invalid_argument) << key;
  }
  // The leniency stops at the key: a number is not turned into text here, unlike the maximum age.
  lenient["secret_key"] = 7;
  EXPECT_THROW(EisOfflineService::Setup::fromJson(lenient), std::invalid_argument);
}

}  // namespace

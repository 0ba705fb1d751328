/*
 * Checks the string functions behind the share links by comparing whole results. A phone number is
 * cut down to what a WhatsApp address takes, a text and a link are joined by a line break, and
 * both are escaped into wa.me, sms, mailto and tel addresses. A space becomes + in the WhatsApp
 * query and %20 in the other forms. The tests share no state and need no set-up.
 */
#include "core/utils/share_links.hpp"

#include <string>

#include <gtest/gtest.h>

#include "core/utils/text.hpp"

namespace {

// The leading + is what marks a number as international: 0991234567 is all digits and still gives
// an empty string, as does a + with nothing after it.
TEST(ShareLinks, WhatsAppNumberKeepsOnlyInternationalNumbers) {
  const struct {
    const char* phone;
    const char* digits;
  } cases[] = {{"  +265 (1) 234-567 ", "2651234567"}, {"0991234567", ""}, {"+", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(whatsAppNumber(c.phone), c.digits) << c.phone;
}

TEST(ShareLinks, AddressesEncodeRecipientsAndText) {
  const std::string text = shareText("Invoice INV-7. View it online:", "https://shop.example/i/7?t=a&b");
  EXPECT_EQ(text, "Invoice INV-7. View it online:\nhttps://shop.example/i/7?t=a&b");

  // A local number has no international form, so the address keeps its text but names no
  // recipient.
  EXPECT_EQ(whatsAppShareAddress("0991 234", "Hi & bye"), "https://wa.me/?text=Hi+%26+bye");
  EXPECT_EQ(whatsAppShareAddress("+265 99", "a\nb"), "https://wa.me/26599?text=a%0Ab");
  // Outer blanks are trimmed before the escaping, so only the inner one becomes %20.
  EXPECT_EQ(smsShareAddress(" +265 99 ", "x=1&y"), "sms:+265%2099?body=x%3D1%26y");
  EXPECT_EQ(mailShareAddress(" ann@shop.example ", "Tea & cake", "Hi there"),
            "mailto:ann@shop.example?subject=Tea%20%26%20cake&body=Hi%20there");
  // A typed recipient cannot add a recipient, a header or a query of its own.
  EXPECT_EQ(mailShareAddress("a@b.com?bcc=x@y.z", "S", "B"), "mailto:a@b.com%3Fbcc%3Dx@y.z?subject=S&body=B");
  EXPECT_EQ(smsShareAddress("123?body=spam&", "B"), "sms:123%3Fbody%3Dspam%26?body=B");
  EXPECT_EQ(mailShareAddress("", "S", "B"), "mailto:?subject=S&body=B");
}

// The escaping every link is built with: what each form keeps as it is, and multi-byte and NUL bytes.
TEST(ShareLinks, PercentEncodingKeepsOnlyWhatEachFormAllows) {
  // text is a std::string because the NUL row needs its length of 3; a plain char pointer would
  // end after the a.
  const struct {
    std::string text;
    std::string component, form, telephone;
  } cases[] = {
      {"Tea & cake: 50% off!", "Tea%20%26%20cake%3A%2050%25%20off!", "Tea+%26+cake%3A+50%25+off%21",
       "tel:Tea%20&%20cake:%2050%25%20off!"},
      {"Café ~ a/b?c=d#e", "Caf%C3%A9%20~%20a%2Fb%3Fc%3Dd%23e", "Caf%C3%A9+~+a%2Fb%3Fc%3Dd%23e",
       "tel:Caf%C3%A9%20~%20a/b%3Fc=d%23e"},
      {std::string("a\0b", 3), "a%00b", "a%00b", "tel:a%00b"},
      {" +265 99 123 4567 ", "%20%2B265%2099%20123%204567%20", "+%2B265+99+123+4567+", "tel:+265%2099%20123%204567"},
      {"*#21#", "*%2321%23", "%2A%2321%23", "tel:*%2321%23"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encodeUriComponent(c.text), c.component) << c.text;
    EXPECT_EQ(formEncode(c.text), c.form) << c.text;
    EXPECT_EQ(telephoneAddress(c.text), c.telephone) << c.text;
  }
  EXPECT_EQ(whatsAppShareAddress("+265 991 234 567", "Hello, Ana & co\nSee you"),
            "https://wa.me/265991234567?text=Hello%2C+Ana+%26+co%0ASee+you");
  EXPECT_EQ(mailAddress(" ann@shop.example?cc=x@y.z "), "mailto:ann@shop.example%3Fcc%3Dx@y.z");
}

TEST(ShareLinks, OnlyWebAddressesOpenAsPages) {
  const struct {
    const char* url;
    bool page;
  } cases[] = {{"https://shop.example/i/7", true}, {" HTTP://shop.example", true}, {"https://", false},
               {"file:///etc/passwd", false},      {"javascript:alert(1)", false}, {"mailto:a@b.c", false},
               {"shop.example/i/7", false},         {"", false}};
  for (const auto& c : cases) EXPECT_EQ(isWebPageAddress(c.url), c.page) << c.url;
}

}  // namespace

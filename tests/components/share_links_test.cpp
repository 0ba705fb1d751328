#include "core/utils/share_links.hpp"

#include <gtest/gtest.h>

namespace {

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

  EXPECT_EQ(whatsAppShareAddress("0991 234", "Hi & bye"), "https://wa.me/?text=Hi+%26+bye");
  EXPECT_EQ(whatsAppShareAddress("+265 99", "a\nb"), "https://wa.me/26599?text=a%0Ab");
  EXPECT_EQ(smsShareAddress(" +265 99 ", "x=1&y"), "sms:+265%2099?body=x%3D1%26y");
  EXPECT_EQ(mailShareAddress(" ann@shop.example ", "Tea & cake", "Hi there"),
            "mailto:ann@shop.example?subject=Tea%20%26%20cake&body=Hi%20there");
  // A typed recipient cannot add a recipient, a header or a query of its own.
  EXPECT_EQ(mailShareAddress("a@b.com?bcc=x@y.z", "S", "B"), "mailto:a@b.com%3Fbcc%3Dx@y.z?subject=S&body=B");
  EXPECT_EQ(smsShareAddress("123?body=spam&", "B"), "sms:123%3Fbody%3Dspam%26?body=B");
  EXPECT_EQ(mailShareAddress("", "S", "B"), "mailto:?subject=S&body=B");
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

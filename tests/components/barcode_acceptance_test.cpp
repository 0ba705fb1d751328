#include "core/utils/barcode_acceptance.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Attachment = BarcodeAcceptance::Attachment;

TEST(BarcodeAcceptance, OneScanCountsOnce) {
  BarcodeAcceptance field;
  const BarcodeAcceptance::TimePoint t0{};
  field.focusChanged(true);
  // The box's Enter and the scanner's stream deliver the same scan: one acceptance.
  EXPECT_EQ(field.accept(" 5901234123457\r\n", t0), "5901234123457");
  EXPECT_FALSE(field.acceptScanned("5901234123457", t0 + 5ms));
  EXPECT_FALSE(field.accept("5901234123457", t0 + 400ms));
  EXPECT_EQ(field.accept("5901234123457", t0 + 1000ms), "5901234123457");  // 0.6 s after the last
  EXPECT_EQ(field.accept("4006381333931", t0 + 1001ms), "4006381333931");
  EXPECT_FALSE(field.accept(" \t\r\n ", t0 + 2s));
  EXPECT_FALSE(field.accept("", t0 + 3s));
}

TEST(BarcodeAcceptance, ScannerCodesReachOnlyTheFocusedField) {
  BarcodeAcceptance focused;
  BarcodeAcceptance other;
  const BarcodeAcceptance::TimePoint t0{};
  focused.focusChanged(true);
  EXPECT_EQ(focused.acceptScanned("123", t0), "123");
  EXPECT_FALSE(other.acceptScanned("123", t0));
  // A code typed by hand into an unfocused field (the manual sheet) still counts.
  EXPECT_EQ(other.accept("456", t0), "456");
}

TEST(BarcodeAcceptance, HoldsAtMostOneAttachment) {
  BarcodeAcceptance field;
  EXPECT_EQ(field.focusChanged(true), Attachment::attach);
  EXPECT_EQ(field.focusChanged(true), Attachment::none);
  EXPECT_EQ(field.focusChanged(false), Attachment::detach);
  EXPECT_EQ(field.focusChanged(false), Attachment::none);
  EXPECT_EQ(field.released(), Attachment::none);
  EXPECT_EQ(field.focusChanged(true), Attachment::attach);
  EXPECT_EQ(field.released(), Attachment::detach);  // a focused field going away lets go
  EXPECT_FALSE(field.attached());
}

}  // namespace

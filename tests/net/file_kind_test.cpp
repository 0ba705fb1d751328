/*
 * Checks net::looksLike against one table, where a row gives the first bytes of a file, the kind
 * asked about and the answer expected. The near misses matter as much as the matches: a signature
 * cut short, moved by a space or altered by one byte must be refused.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "net/file_kind.hpp"

namespace {

using namespace std::string_view_literals;
using net::FileKind;

TEST(LooksLike, TellsAFileByItsFirstBytes) {
  struct Case {
    std::string_view bytes;
    FileKind kind;
    bool expected;
  };
  // The sv suffix keeps each literal's full length. Read as a plain C string, "PK\x05\x06\0\0\0\0"
  // would end after four bytes.
  const Case cases[] = {
      {"%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj"sv, FileKind::pdf, true},
      {"%PDF"sv, FileKind::pdf, true},
      {"%PD"sv, FileKind::pdf, false},
      {""sv, FileKind::pdf, false},
      {"%!PS-Adobe-3.0"sv, FileKind::pdf, false},
      {" %PDF-1.4"sv, FileKind::pdf, false},
      {R"({"detail": "Not found."})"sv, FileKind::pdf, false},
      {"<!DOCTYPE html><html>"sv, FileKind::pdf, false},
      {"PK\x03\x04\x14\x00\x06\x00"sv, FileKind::xlsx, true},
      {"PK\x05\x06\0\0\0\0"sv, FileKind::xlsx, false},  // an empty archive holds no workbook
      {"PK"sv, FileKind::xlsx, false},
      {"%PDF-1.4"sv, FileKind::xlsx, false},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, FileKind::png, true},
      {"\x89PNG\n\x1a\n\0\0\0\rIHDR"sv, FileKind::png, false},  // line endings changed on the way
      {"PK\x03\x04"sv, FileKind::png, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::looksLike(c.bytes, c.kind), c.expected) << static_cast<int>(c.kind) << " " << c.bytes;
  }
}

}  // namespace

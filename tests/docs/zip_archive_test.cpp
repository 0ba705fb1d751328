/*
 * Writes a small archive in memory and reads it back, checking entry order, sizes, contents and
 * the refusals.
 */
#include "docs/zip_archive.hpp"

#include <gtest/gtest.h>

#include "docs/error.hpp"

namespace docs {
namespace {

TEST(ZipArchive, WritesAndReadsEntriesInOrderWithALimit) {
  ZipWriter writer;
  writer.add("[Content_Types].xml", "<Types/>");
  writer.add("xl/worksheets/sheet1.xml", std::string(100000, 'a'));
  // An entry with no bytes and a name outside ASCII must still be listed.
  writer.add("naïve.txt", "");
  const std::string bytes = writer.finish();
  EXPECT_TRUE(ZipReader::isZip(bytes));
  EXPECT_FALSE(ZipReader::isZip("Name,Qty\n"));
  EXPECT_LT(bytes.size(), 2000u);  // entries are deflated

  ZipReader reader(bytes);
  ASSERT_EQ(reader.entries().size(), 3u);
  EXPECT_EQ(reader.entries()[0].name, "[Content_Types].xml");
  EXPECT_EQ(reader.entries()[1].size, 100000u);
  EXPECT_EQ(reader.entries()[2].name, "naïve.txt");
  EXPECT_EQ(reader.read("xl/worksheets/sheet1.xml"), std::string(100000, 'a'));
  EXPECT_EQ(reader.read("naïve.txt"), "");
  EXPECT_FALSE(reader.readIfPresent("missing").has_value());
  EXPECT_THROW(reader.read("missing"), DocumentError);
  // The entry holds 100000 bytes, so a limit of 1000 refuses it.
  EXPECT_THROW(reader.read("xl/worksheets/sheet1.xml", 1000), DocumentError);
  // The end record of a ZIP takes at least 22 bytes, so losing ten breaks it and the constructor
  // throws.
  EXPECT_THROW(ZipReader(bytes.substr(0, bytes.size() - 10)), DocumentError);
}

}  // namespace
}  // namespace docs

/*
 * Covers the parts a request is put together from: the URL with its query, the headers, the
 * content type of a file name, and the body. The multipart test ties most of them together: a form
 * becomes a net::Body, which renderBody writes out in one go and net::BodyReader gives in pieces,
 * and both must yield the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "net/body_reader.hpp"
#include "net/headers.hpp"
#include "net/multipart.hpp"
#include "net/request.hpp"

namespace {

// The joining character depends on the URL: "?" if it has no query, "&" after "?a=1", and nothing
// more after a bare "?". Parameters go in before a fragment, as in "?b=%C3%A9#top". The plus of a
// time zone must become %2B, because many servers read a bare plus in a query as a space.
TEST(UrlWithQuery, EncodesParametersAndWritesBareKeys) {
  struct Case {
    std::string url;
    net::QueryParameters query;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://h/api/x/", {}, "https://h/api/x/"},
      {"https://h/api/x/", {{"page", "2"}, {"page_size", "200"}}, "https://h/api/x/?page=2&page_size=200"},
      {"https://h/api/x/", {{"archived", std::nullopt}, {"q", "a b&c=d"}}, "https://h/api/x/?archived&q=a%20b%26c%3Dd"},
      {"https://h/api/x/?a=1", {{"b", "2"}}, "https://h/api/x/?a=1&b=2"},
      {"https://h/api/x/?", {{"b", "2"}}, "https://h/api/x/?b=2"},
      {"https://h/p#top", {{"b", "é"}}, "https://h/p?b=%C3%A9#top"},
      {"https://h/p", {{"updated_since", "2026-01-15T09:00:00+00:00"}},
       "https://h/p?updated_since=2026-01-15T09%3A00%3A00%2B00%3A00"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::urlWithQuery(c.url, c.query), c.expected) << c.url;
}

// add keeps earlier fields of the same name, in order, while set first drops those that match in
// any case: after the last set, "a=1" and "b=2" are both gone.
TEST(Headers, LookUpIgnoresCaseAndSetReplacesEveryField) {
  net::Headers headers;
  headers.add("Set-Cookie", "a=1");
  headers.add("set-cookie", "b=2");
  headers.set("X-Server-Time", "2026-01-15T09:00:00Z");
  EXPECT_EQ(headers.get("x-server-time"), "2026-01-15T09:00:00Z");
  EXPECT_EQ(headers.getAll("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  headers.set("SET-COOKIE", "c=3");
  EXPECT_EQ(headers.getAll("set-cookie"), std::vector<std::string>{"c=3"});
  headers.remove("x-SERVER-time");
  EXPECT_FALSE(headers.contains("X-Server-Time"));
  EXPECT_EQ(headers.get("missing"), std::nullopt);
}

// Only the text after the last dot counts, so "archive.tar.zip" is a zip. An empty, absent or
// unknown extension gives application/octet-stream.
TEST(ContentTypeForFileName, ComesFromTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"photo.JPG", "image/jpeg"},     {"logo.png", "image/png"},
      {"report.pdf", "application/pdf"}, {"stock.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"alert.mp3", "audio/mpeg"},     {"archive.tar.zip", "application/zip"},
      {"README", "application/octet-stream"}, {"data.unknownext", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(net::contentTypeForFileName(name), type) << name;
}

TEST(Multipart, RendersFieldsAndFilesAndCanBeReadAgain) {
  const auto path = std::filesystem::temp_directory_path() / "net_multipart_test_receipt.pdf";
  {
    // The enclosing block closes the stream, so the bytes are in the file before the form is read.
    std::ofstream out(path, std::ios::binary);
    out << "%PDF-1.4 body";
  }
  net::Multipart form;
  // The quotes are in a field's value and stay as they are. The line break is in a file name,
  // which goes into a header line, so it must come out as %0D%0A or it would end that line early.
  form.field("name", "Tea \"special\"").file("document", path).fileBytes("image", "a\r\nb.png", "PNGDATA");
  const auto body = net::Body::multipart(form);
  const std::string& b = form.boundary();
  const std::string expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nTea \"special\"\r\n" +
      "--" + b + "\r\nContent-Disposition: form-data; name=\"document\"; filename=\"net_multipart_test_receipt.pdf\"\r\n" +
      "Content-Type: application/pdf\r\n\r\n%PDF-1.4 body\r\n" +
      "--" + b + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a%0D%0Ab.png\"\r\n" +
      "Content-Type: image/png\r\n\r\nPNGDATA\r\n" + "--" + b + "--\r\n";
  EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=" + b);
  EXPECT_EQ(net::renderBody(body), expected);

  // Read in small pieces, rewound half-way, and measured exactly.
  net::BodyReader reader(body);
  reader.open();
  EXPECT_EQ(reader.size(), expected.size());
  // Seven bytes is less than a header line, so reads stop in the middle of headers and contents
  // alike.
  char buffer[7];
  std::string firstHalf;
  while (firstHalf.size() < expected.size() / 2) firstHalf.append(buffer, reader.read(buffer, sizeof buffer));
  // firstHalf serves only to move the reader forward. If rewind did not return to the first byte,
  // all would lack the beginning.
  reader.rewind();
  std::string all;
  while (std::size_t got = reader.read(buffer, sizeof buffer)) all.append(buffer, got);
  EXPECT_EQ(all, expected);

  std::filesystem::remove(path);
  // Opening goes back to the file on disk, so a file deleted after the form was built is reported
  // here by an exception.
  EXPECT_THROW(reader.open(), std::runtime_error);
}

TEST(Body, JsonIsBytesOfApplicationJson) {
  const auto body = net::Body::json({{"refresh", "r"}});
  EXPECT_EQ(body.kind(), net::Body::Kind::bytes);
  EXPECT_EQ(body.contentType(), "application/json");
  EXPECT_EQ(body.jsonValue()["refresh"], "r");
  EXPECT_TRUE(net::Body().empty());
}

}  // namespace

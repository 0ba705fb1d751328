// The receipt design over the business's templates: the accessors' fallbacks, the repository against a
// scripted server, and the design's fallbacks to the saved copy of the business and the built-in default.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/models/receipts/receipt_design.hpp"
#include "data/repositories/documents_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "providers/receipt_design_providers.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using net::Method;

// Holds only the settings in the text, with no defaults merged in, so each accessor has to supply
// its own fallback.
ReceiptDesign designOf(const char* settings) { return ReceiptDesign{ojson::parse(settings), true}; }

TEST(ReceiptDesignTest, AccessorsFallBackToTheBuiltInDesign) {
  // The number of copies is kept between 1 and 5. A number in quotes is read, a fraction is cut
  // off (2.9 gives 2), and text that is no number counts like a missing setting: one copy.
  const std::pair<const char*, int> copies[] = {
      {R"({"copies": 9})", 5}, {R"({"copies": 0})", 1}, {R"({"copies": "3"})", 3}, {R"({"copies": "three"})", 1},
      {R"({"copies": 2.9})", 2}, {R"({})", 1}};
  for (const auto& [settings, count] : copies) EXPECT_EQ(designOf(settings).copies(), count) << settings;

  // Only a real JSON boolean sets a switch. The text "false" is ignored, so the logo keeps its
  // default of being shown, and a name the design does not know is off.
  EXPECT_TRUE(designOf(R"({"show_logo": "false"})").flag("show_logo"));
  EXPECT_FALSE(designOf(R"({"show_logo": false})").flag("show_logo"));
  EXPECT_FALSE(designOf(R"({})").flag("no_such_switch"));

  // Naming one column leaves the others at their defaults: quantity stays on and tax stays off.
  const auto columns = designOf(R"({"columns": {"sku": true}})");
  EXPECT_TRUE(columns.column("sku"));
  EXPECT_TRUE(columns.column("quantity"));
  EXPECT_FALSE(columns.column("tax"));

  // An explicit null means no title at all, unlike a missing key, which brings the default
  // "Receipt".
  EXPECT_EQ(designOf(R"({"title": null})").text("title"), std::nullopt);
  EXPECT_EQ(designOf(R"({})").text("title"), "Receipt");
  EXPECT_EQ(designOf(R"({"title": "  Tax Invoice "})").text("title"), "Tax Invoice");
  EXPECT_EQ(designOf(R"({"font_scale": "1.2"})").number(), 1.2);
  // Text that is no number gives the neutral scale 1.0, while "1.2" in quotes is still read.
  EXPECT_EQ(designOf(R"({"font_scale": "big"})").number(), 1.0);
  // A paper that is no receipt roll falls back to 80 mm.
  EXPECT_EQ(designOf(R"({"paper": "a4"})").paperWidthMm(), 80);
  EXPECT_EQ(designOf(R"({"paper": "thermal58"})").paperWidthMm(), 58);

  // The design fills the receipt's texts and switches, never its paper: the device's printer decides it.
  ReceiptOptions options;
  designOf(R"({"paper": "thermal58", "show_qr_code": true, "columns": {"line_total": false}})").applyTo(options);
  EXPECT_TRUE(options.showQrCode);
  EXPECT_FALSE(options.showLineTotalColumn);
  EXPECT_EQ(options.paperWidthMm, std::nullopt);
  // The settings above name no footer, so applyTo() fills in the built-in text.
  EXPECT_EQ(options.footerNote, "Thank you for shopping with us!");
}

TEST(ReceiptDesignTest, TemplatesMergeOverTheDefaultsAndMatchReceiptTypes) {
  // Both arguments are laid over the built-in settings. Columns are merged key by key: tax comes
  // from the first, sku from the second, and the other four keep their defaults. A key the
  // defaults do not know, such as "extra", is kept.
  const auto merged = mergeReceiptTemplateSettings(json::parse(R"({"title": "Till slip", "columns": {"tax": true}})"),
                                                   json::parse(R"({"copies": 2, "columns": {"sku": true}, "extra": 1})"));
  EXPECT_EQ(merged["title"], "Till slip");
  EXPECT_EQ(merged["copies"], 2);
  EXPECT_EQ(merged["extra"], 1);
  EXPECT_EQ(merged["columns"], ojson::parse(R"({"sku": true, "quantity": true, "unit_price": true, "discount": false,
                                                "tax": true, "line_total": true})"));
  // Types are compared without outer blanks or case, and a hyphen counts as an underscore. The
  // whole name has to match, so "receipts" is refused.
  for (const char* type : {"receipt", " POS-Receipt ", "sales_receipt", "till-receipt"}) EXPECT_TRUE(isReceiptTemplateType(type)) << type;
  for (const char* type : {"invoice", "receipts", ""}) EXPECT_FALSE(isReceiptTemplateType(type)) << type;
}

TEST(DocumentsRepositoryTest, ListAnswersOfEveryShapeGiveTheirRows) {
  // The rows may come as a bare array, under "results", or under "items" inside "data". An empty
  // list is a valid answer with no rows.
  const json rows = json::array({{{"doc_type", "receipt"}}});
  EXPECT_EQ(DocumentsRepository::templateRows(rows).size(), 1u);
  EXPECT_EQ(DocumentsRepository::templateRows({{"results", rows}}).size(), 1u);
  EXPECT_EQ(DocumentsRepository::templateRows({{"data", {{"items", rows}}}}).size(), 1u);
  EXPECT_TRUE(DocumentsRepository::templateRows({{"results", json::array()}}).empty());

  const auto info = DocumentTemplateInfo::fromJson(
      json::parse(R"({"doc_type": "receipt", "customized": "true", "settings": null, "defaults": {"copies": 2}})"));
  // Here too the text "true" is no boolean. Null settings become an empty object, so that later
  // code can look up keys without a null check.
  EXPECT_FALSE(info.customized);
  EXPECT_EQ(info.settings, json::object());
  EXPECT_EQ(info.defaults["copies"], 2);
}

// Signs in before each test, so that the requests are made for a signed-in user.
class ReceiptDesignServerTest : public ServicesTest {
 protected:
  ReceiptDesignServerTest() { signIn(); }

  // The repository is local to this call, which works because the task is awaited to its end
  // before the repository goes out of scope. `schema` names the business whose saved copy is
  // written or read.
  ReceiptDesign load(std::optional<std::string> schema) {
    DocumentsRepository repository;
    return loop.await(loadReceiptDesign(repository.listTemplates(), std::move(schema)));
  }
};

TEST_F(ReceiptDesignServerTest, TheFirstReceiptTemplateWinsAndIsSavedForTheBusiness) {
  // The order of the list decides: the invoice is passed over, the pos_receipt is taken before the
  // later receipt, and the entry that is no object does no harm. The second reply is kept for the
  // second load.
  http->on(Method::get, DocumentsRepository::kTemplatesPath)
      .reply(200, json::parse(R"({"results": [
          {"doc_type": "invoice", "settings": {"title": "Invoice"}},
          {"doc_type": "pos_receipt", "settings": {"title": "Till slip", "copies": 2}},
          {"doc_type": "receipt", "settings": {"title": "Receipt B"}},
          "not an object"]})"))
      .reply(500, {{"detail", "down"}});
  ReceiptDesign design = load("acme");
  EXPECT_TRUE(design.fromServer);
  EXPECT_EQ(design.text("title"), "Till slip");
  EXPECT_EQ(design.copies(), 2);
  // The storage key ends in the schema, which keeps the businesses' saved designs apart.
  EXPECT_TRUE(StorageService::getString("documents.receipt_design.v1.acme").has_value());

  // The server fails next: the copy saved for this business, not from the server.
  design = load("acme");
  EXPECT_FALSE(design.fromServer);
  EXPECT_EQ(design.text("title"), "Till slip");

  // Another business has no saved copy: the built-in design.
  http->on(Method::get, DocumentsRepository::kTemplatesPath).fail(net::FailureKind::connectionError);
  // The design saved for "acme" must not appear here, although it is still in storage.
  design = load("other");
  EXPECT_FALSE(design.fromServer);
  EXPECT_EQ(design.text("title"), "Receipt");
}

TEST_F(ReceiptDesignServerTest, PreviewsAreThePdfOrTheServersReason) {
  // The replies are used up in this order, so the four calls below must keep it. Status 200 alone
  // is not enough: an answer holding an error instead of a PDF fails with the server's own words.
  http->on(Method::post, DocumentsRepository::kPreviewPath)
      .replyText(200, "%PDF-1.7 preview", {{"Content-Type", "application/pdf"}})
      .reply(200, {{"error", "Template is broken"}})
      .reply(400, {{"detail", "Unknown document type"}})
      .replyText(502, "<html>Bad gateway</html>", {{"Content-Type", "text/html"}});
  DocumentsRepository repository;
  EXPECT_EQ(loop.await(repository.previewPdf("receipt", {{"copies", 1}})), "%PDF-1.7 preview");
  EXPECT_EQ(failureOf(repository.previewPdf("receipt", {})), "Template is broken");
  EXPECT_EQ(failureOf(repository.previewPdf("nope", {})), "Unknown document type");
  // An HTML page holds no reason to show, so the message is made from the status code.
  EXPECT_EQ(failureOf(repository.previewPdf("receipt", {})), "Could not create the PDF (error 502).");
  const auto sent = http->requestsTo(DocumentsRepository::kPreviewPath);
  // Stops the test when requests are missing, because sent[0] is read next.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(json::parse(sent[0].body), json::parse(R"({"doc_type": "receipt", "settings": {"copies": 1}})"));
}

// A save the server answers with success but without the template (an object that holds no settings, or
// no body) gives the template as the server then lists it, not a design of blanks; one it does not list
// is an answer without the record.
TEST_F(ReceiptDesignServerTest, ASaveAnsweredWithoutTheTemplateGivesTheListedOne) {
  const json listed = json::parse(R"({"results": [{"doc_type": "invoice", "label": "Invoice",
                                                  "settings": {"title": "Shop bill", "paper": "a4"}}]})");
  http->on(Method::get, "/api/tenant-config/document-templates/").reply(200, listed);
  // One reply per save: an object without settings, an empty body, and again an object without
  // settings for the last save, when the list is empty.
  http->on(Method::put, "/api/tenant-config/document-templates/invoice/")
      .reply(200, {{"detail", "Saved."}})
      .replyText(204, "")
      .reply(200, {{"detail", "Saved."}});
  DocumentsRepository repository;
  for (int press = 0; press < 2; ++press) {
    const DocumentTemplateInfo saved = loop.await(repository.saveTemplate("invoice", {{"title", "Shop bill"}}, "key-1"));
    EXPECT_EQ(saved.docType, "invoice") << press;
    // The save sent only a title. The paper in the result can only come from the listed template,
    // which shows that the request was not simply echoed.
    EXPECT_EQ(saved.settings, json::parse(R"({"title": "Shop bill", "paper": "a4"})")) << press;
  }
  // With the template gone from the list there is nothing left to return, so the save ends in the
  // exception although the server answered 200.
  http->on(Method::get, "/api/tenant-config/document-templates/").reply(200, {{"results", json::array()}});
  EXPECT_THROW(loop.await(repository.saveTemplate("invoice", {{"title", "Shop bill"}}, "key-1")), AnsweredWithoutRecord);
}

// A document type is outside input: one holding a slash or dots stays one segment of the path it goes to.
TEST_F(ReceiptDesignServerTest, ADocumentTypeIsOneSegmentOfItsPath) {
  // A slash is always encoded. The dots are encoded only when they are the whole type, since ".."
  // alone would name the parent folder; in "../x" they stay as they are.
  const std::pair<const char*, const char*> types[] = {{"../x", "..%2Fx"}, {"a/b", "a%2Fb"}, {"..", "%2E%2E"}};
  DocumentsRepository repository;
  for (const auto& [type, segment] : types) {
    const std::string templatePath = std::string("/api/tenant-config/document-templates/") + segment + "/";
    // The reply is scripted for the encoded path, and the answer carries the type in its raw form,
    // which docType must give back unchanged.
    http->on(Method::put, templatePath).reply(200, {{"doc_type", type}, {"settings", {{"title", "T"}}}});
    EXPECT_EQ(loop.await(repository.saveTemplate(type, {{"title", "T"}}, std::string("key-") + segment)).docType, type);
    EXPECT_EQ(http->requestsTo(templatePath).size(), 1u) << type;

    // Fetching a PDF builds a different path, with more segments after the type, so the encoding
    // is checked there as well.
    const std::string pdfPath = std::string("/api/tenant-config/documents/") + segment + "/7/pdf/";
    http->on(Method::get, pdfPath).replyText(200, "%PDF-1.4 x", {{"Content-Type", "application/pdf"}});
    EXPECT_EQ(loop.await(repository.fetchPdf(type, 7)), "%PDF-1.4 x") << type;
  }
}

}  // namespace

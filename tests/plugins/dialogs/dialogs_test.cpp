// The file dialog and printing services with the real GTK dialogs, answered the way a user would.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plugins/channel_harness.hpp"
#include "docs/pdf_preview.hpp"
#include "file_selector/file_selector_plugin.hpp"
#include "printing/printing_plugin.hpp"

namespace {

// A visible top-level window of the given type, once it has appeared.
template <typename Check>
GtkWindow* waitForWindow(ChannelHarness& harness, Check isWanted) {
  // The list from gtk_window_list_toplevels() belongs to the caller but the windows in it don't,
  // so only the list is freed. The loop doesn't stop at a match, so the last matching visible
  // window wins. The result stays null if none turned up, which is why callers assert on it before
  // using it.
  GtkWindow* found = nullptr;
  harness.runUntil([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      if (isWanted(window) && gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
    }
    g_list_free(windows);
    return found != nullptr;
  });
  return found;
}

// Points the chooser at `folder` and waits until it shows it.
void showFolder(ChannelHarness& harness, GtkFileChooser* chooser, const std::string& folder) {
  // The chooser changes folder asynchronously, so the call alone isn't enough: accepting too early
  // could still use the old folder. The paths are compared as plain text, so `folder` must be
  // absolute and without a trailing slash, as g_dir_make_tmp() gives it.
  gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  harness.runUntil([&] {
    gchar* current = gtk_file_chooser_get_current_folder(chooser);
    const bool shown = current != nullptr && folder == current;
    g_free(current);
    return shown;
  });
}

// gtk_file_chooser_get_filenames() hands over both the list and its strings, hence the full free
// after counting. An empty selection is a null list, whose length is 0.
std::size_t selectedCount(GtkFileChooser* chooser) {
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  const std::size_t count = g_slist_length(files);
  g_slist_free_full(files, g_free);
  return count;
}

// The print dialog appears some time after the call that asks for it. A null result means it did
// not appear, and the tests assert on that.
GtkPrintUnixDialog* waitForPrintDialog(ChannelHarness& harness) {
  GtkWindow* dialog = waitForWindow(harness, [](GtkWindow* window) { return GTK_IS_PRINT_UNIX_DIALOG(window); });
  return dialog != nullptr ? GTK_PRINT_UNIX_DIALOG(dialog) : nullptr;
}

GtkWindow* waitForFileChooser(ChannelHarness& harness) {
  return waitForWindow(harness, [](GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); });
}

// Cairo's write callback, called with one chunk at a time, so the data is appended rather than
// assigned. `closure` is the std::string given when the surface was created, and it must outlive
// the surface.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Two pages: a blank landscape one and a portrait one filled black.
std::string twoPagePdf() {
  std::string bytes;
  // Sizes are in points. This one holds for the first page, 200 by 100, which is shown with
  // nothing drawn on it.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, 200, 100);
  cairo_t* cr = cairo_create(surface);
  cairo_show_page(cr);
  // A new size applies to the current page and must be set before anything is drawn on it, so it
  // comes after the first cairo_show_page() and before the paint.
  cairo_pdf_surface_set_size(surface, 100, 200);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_show_page(cr);
  // The PDF is complete only once the surface is finished, which happens when its last reference
  // goes. The context holds a reference too, so both are released before `bytes` is returned.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

// Whether the centre pixel of a rendered page is dark.
bool centreIsDark(const docs::PageImage& image) {
  // The stride counts bytes, so the row is found in bytes first and only then read as 32-bit
  // pixels. For an image of 100 by 200 this is pixel 50 of row 100. Only bits 16 to 23 are tested,
  // which is enough to tell black (0) from white (255).
  const auto* row = image.pixels.data() + (image.height / 2) * image.stride;
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[image.width / 2];
  return ((pixel >> 16) & 0xff) < 64;
}

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string, not
// an error, so a comparison with expected content fails and a wait for content goes on.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Gives each test a temporary folder of its own and a shown window holding one drawing area. Tests
// hand `view_` to the harness, and the dialogs are expected to belong to the window around it.
class Dialogs : public ::testing::Test {
 protected:
  // gtk_init_check() reports a missing display by returning false, where gtk_init() would end the
  // process, so the suite fails with a normal assertion.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void SetUp() override {
    // GLib replaces the XXXXXX with a unique suffix and returns a string the caller must free, so
    // it is copied into `folder_` first.
    gchar* dir = g_dir_make_tmp("tavrin-dialogs-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    // Destroying the window destroys the drawing area inside it as well, so `view_` needs no call
    // of its own.
    gtk_widget_destroy(window_);
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
};

TEST_F(Dialogs, SaveFileWritesTheBytesWhereTheUserChose) {
  ChannelHarness harness(view_);
  harness.add("file_selector", tavrin_file_selector_plugin_register_with_registrar);
  // The length is given because the text holds a zero byte: 4 bytes up to \x04, 12 for "
  // spreadsheet", the zero, then 5 for "bytes" make 22. Without it the string would end after 16
  // bytes, and a service that cuts content at a zero would go unnoticed.
  const std::string bytes("PK\x03\x04 spreadsheet\0bytes", 22);
  auto saving = harness.start("tavrin/file_selector", "saveFile",
                              {{"title", "Save customers.xlsx"},
                               {"suggestedName", "customers.xlsx"},
                               {"bytes", base64(bytes)},
                               {"acceptedTypeGroups", {{{"label", "Excel"}, {"extensions", {"xlsx"}}}}}});
  GtkWindow* dialog = waitForFileChooser(harness);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(dialog), "Save customers.xlsx");
  // The parent of the dialog must be the test's own window, reached from the view given to the
  // harness.
  EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(window_));
  gchar* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(proposed, "customers.xlsx");
  g_free(proposed);
  // The suggested name is joined to the folder being shown, so the folder has to be in place
  // before the button is pressed.
  showFolder(harness, GTK_FILE_CHOOSER(dialog), folder_);
  // Presses the real accept button instead of emitting the response, so the dialog goes through
  // the same steps as for a user.
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));

  const std::string expected = folder_ + "/customers.xlsx";
  EXPECT_EQ(harness.wait(saving), expected);
  EXPECT_EQ(readFile(expected), bytes);
}

// On a window of 1280 by 720 (a small screen's whole height) the chooser opens inside the window, name field
// and buttons on screen, centred over it, however large the toolkit's own default would make it.
TEST_F(Dialogs, TheChooserFitsTheWindowItBelongsTo) {
  // A resize is only a request that the window system answers later. The loop handles pending
  // events and sleeps 10 ms a round, up to about a second, so that the dialog is opened against
  // the final size.
  gtk_window_resize(GTK_WINDOW(window_), 1280, 720);
  for (int tries = 0; tries < 100; ++tries) {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    if (width == 1280 && height == 720) break;
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  ChannelHarness harness(view_);
  harness.add("file_selector", tavrin_file_selector_plugin_register_with_registrar);
  auto saving = harness.start("tavrin/file_selector", "saveFile",
                              {{"title", "Save the export"}, {"suggestedName", "sales.xlsx"}, {"bytes", base64("PK")}});
  GtkWindow* dialog = waitForFileChooser(harness);
  ASSERT_NE(dialog, nullptr);
  int x = 0, y = 0, parentX = 0, parentY = 0, width = 0, height = 0;
  // The dialog may still be settling after it becomes visible, so its size is polled until it is
  // at most 1184 by 624. The result of the wait isn't checked here: the comparisons below report
  // the actual size if it never fits.
  harness.runUntil([&] {
    gtk_window_get_size(dialog, &width, &height);
    return width <= 1280 - 96 && height <= 720 - 96;
  });
  EXPECT_LE(width, 1280 - 96);
  EXPECT_LE(height, 720 - 96);
  // The lower bounds keep the dialog usable: shrinking it to almost nothing would also fit the
  // window.
  EXPECT_GE(width, 640);
  EXPECT_GE(height, 420);
  gtk_window_get_position(dialog, &x, &y);
  gtk_window_get_position(GTK_WINDOW(window_), &parentX, &parentY);
  // Equal space left and right: a dialog 1000 wide should start (1280 - 1000) / 2 = 140 from the
  // window's left edge. One pixel of difference is allowed for rounding.
  EXPECT_NEAR(x - parentX, (1280 - width) / 2, 1);
  // Ends the pending call, so no dialog is left open when the fixture destroys its parent window.
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
  harness.wait(saving);
}

// Whether a chooser filter lets a file name through.
bool passes(GtkFileFilter* filter, const char* name) {
  // `contains` tells the filter which fields are filled in. The others stay zero from the
  // initialiser and are not flagged.
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
  info.display_name = name;
  info.filename = name;
  return gtk_file_filter_filter(filter, &info) != FALSE;
}

// Checks the filter built from the given extensions first, then picks two files through the
// dialog. The extensions are given both with and without a leading dot, and the file on disk is in
// upper case, so both spellings and letter case are covered.
TEST_F(Dialogs, OpenFilesAnswersTheChosenFilesThroughTheGivenFilter) {
  for (const char* name : {"a.csv", "b.XLSX"}) std::ofstream(folder_ + "/" + name) << "x";
  ChannelHarness harness(view_);
  harness.add("file_selector", tavrin_file_selector_plugin_register_with_registrar);
  auto opening = harness.start(
      "tavrin/file_selector", "openFiles",
      {{"title", "Import customers"},
       {"acceptedTypeGroups", {{{"label", "Customer import files"}, {"extensions", {"csv", ".xlsx", "xls"}}}}}});
  GtkWindow* dialog = waitForFileChooser(harness);
  ASSERT_NE(dialog, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  auto* filter = GTK_FILE_FILTER(filters->data);
  // The list is the caller's to free, but the filters in it still belong to the chooser, so
  // `filter` stays valid.
  g_slist_free(filters);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Customer import files");
  // ".xlsx" lets "b.XLSX" through and "xls" lets "old.Xls" through, whatever the letter case. A
  // file named just "csv" has no extension and is refused, so comparing only the end of the name
  // without its dot would not do.
  EXPECT_TRUE(passes(filter, "b.XLSX"));
  EXPECT_TRUE(passes(filter, "old.Xls"));
  EXPECT_FALSE(passes(filter, "notes.txt"));
  EXPECT_FALSE(passes(filter, "csv"));

  showFolder(harness, chooser, folder_);
  // Selecting waits for the folder's files to be listed.
  harness.runUntil([&] {
    // Selecting only affects files already listed, so it is repeated on every poll until both
    // files made above are selected.
    gtk_file_chooser_select_all(chooser);
    return selectedCount(chooser) == 2;
  });
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
  auto paths = harness.wait(opening);
  ASSERT_TRUE(paths.is_array());
  std::vector<std::string> chosen = paths;
  // The order in which the chooser returns the files isn't part of the check, so they are sorted
  // before comparing.
  std::sort(chosen.begin(), chosen.end());
  EXPECT_EQ(chosen, (std::vector<std::string>{folder_ + "/a.csv", folder_ + "/b.XLSX"}));
}

// Runs the same cancel through four methods. Those that answer with one path give null, while
// openFiles gives an empty array, so its callers can loop over the answer without a null check.
TEST_F(Dialogs, CancelledDialogsAnswerNothingAndWriteNothing) {
  ChannelHarness harness(view_);
  harness.add("file_selector", tavrin_file_selector_plugin_register_with_registrar);
  harness.add("printing", tavrin_printing_plugin_register_with_registrar);
  struct Case {
    const char* channel;
    const char* method;
    json arguments;
    json expected;
  };
  const Case cases[] = {
      {"tavrin/file_selector", "saveFile", {{"suggestedName", "a.csv"}, {"bytes", base64("x")}}, nullptr},
      {"tavrin/file_selector", "openFile", json::object(), nullptr},
      {"tavrin/file_selector", "openFiles", json::object(), json::array()},
      {"tavrin/printing", "sharePdf", {{"bytes", base64(twoPagePdf())}, {"filename", "receipt.pdf"}}, nullptr},
  };
  for (const auto& c : cases) {
    auto call = harness.start(c.channel, c.method, c.arguments);
    GtkWindow* dialog = waitForFileChooser(harness);
    ASSERT_NE(dialog, nullptr) << c.method;
    // The chooser is pointed at the empty test folder before it is cancelled, so a file written by
    // mistake would land where the last check looks for it.
    showFolder(harness, GTK_FILE_CHOOSER(dialog), folder_);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Waiting for the answer ends this call before the next one starts, so the next search for a
    // chooser isn't meant to meet this one.
    EXPECT_EQ(harness.wait(call), c.expected) << c.method;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(Dialogs, PrintOpensTheSystemDialogForTheDocument) {
  ChannelHarness harness(view_);
  harness.add("printing", tavrin_printing_plugin_register_with_registrar);
  auto printing = harness.start("tavrin/printing", "printPdf",
                                {{"bytes", base64(twoPagePdf())},
                                 {"jobName", "receipt-R-1001"},
                                 {"format", {{"width", 226.77}, {"height", 841.89}, {"margin_left", 5.67}}}});
  auto* dialog = waitForPrintDialog(harness);
  ASSERT_NE(dialog, nullptr);
  // The setup still belongs to the dialog, so it is not released here. Sizes are in points, 72 to
  // the inch: 226.77 / 72 * 25.4 is about 80 mm. The tolerance allows for rounding between units.
  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog);
  EXPECT_NEAR(gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS), 226.77, 0.1);
  EXPECT_NEAR(gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS), 841.89, 0.1);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  // Cancelling is a normal answer with `printed` false, not a failure.
  EXPECT_EQ(harness.wait(printing), (json{{"printed", false}}));
}

// Printing to a file through the dialog: the job holds the document's pages on the given paper.
TEST_F(Dialogs, PrintingSendsThePagesOnTheGivenPaper) {
  ChannelHarness harness(view_);
  harness.add("printing", tavrin_printing_plugin_register_with_registrar);
  auto printing =
      harness.start("tavrin/printing", "printPdf",
                    {{"bytes", base64(twoPagePdf())},
                     {"jobName", "stock-count"},
                     {"format", {{"width", 226.77}, {"height", 566.93}, {"margin_left", 5.67}, {"margin_top", 5.67}}}});
  auto* dialog = waitForPrintDialog(harness);
  ASSERT_NE(dialog, nullptr);
  // Choose the file printer, as a user would in the printer list.
  const std::string output = folder_ + "/printed.pdf";
  // The print settings take the target as a URI, not as a path.
  gchar* uri = g_filename_to_uri(output.c_str(), nullptr, nullptr);
  // This returns a reference the caller owns, released below once the changed settings have been
  // given back to the dialog.
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_unix_dialog_set_settings(dialog, settings);
  g_object_unref(settings);
  g_free(uri);
  // Printers are listed asynchronously, so the one named in the settings may be selected only
  // later. Answering OK before that could print to another printer or to none.
  harness.runUntil([&] {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    return printer != nullptr && g_str_equal(gtk_printer_get_name(printer), "Print to File");
  });
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  EXPECT_EQ(harness.wait(printing), (json{{"printed", true}}));
  // The answer may come before the file is fully in place, so the test waits until it exists and
  // has content before parsing it.
  ASSERT_TRUE(harness.runUntil([&] { return std::filesystem::exists(output) && !readFile(output).empty(); }));

  docs::PdfPages printed(readFile(output));
  ASSERT_EQ(printed.pageCount(), 2);
  // The source page is 200 by 100, so this size can only come from the requested format, not from
  // the document.
  EXPECT_NEAR(printed.pageSize(0).width, 226.77, 1.0);
  EXPECT_NEAR(printed.pageSize(0).height, 566.93, 1.0);
  // The blank page stays blank; the black one, scaled to the sheet, covers its centre.
  EXPECT_FALSE(centreIsDark(printed.renderImage(0, 1.0)));
  EXPECT_TRUE(centreIsDark(printed.renderImage(1, 1.0)));
}

// No dialog is answered in this test, so each call has to fail by itself while its arguments are
// checked.
TEST_F(Dialogs, BadDocumentsAndFormatsAreRefusedBeforeAnyDialog) {
  ChannelHarness harness(view_);
  harness.add("printing", tavrin_printing_plugin_register_with_registrar);
  // Three kinds of bad content: a PDF header with nothing usable after it, text that is no PDF at
  // all, and no bytes.
  for (const std::string& bad : {std::string("%PDF-1.4 broken"), std::string("plain text"), std::string()}) {
    EXPECT_EQ(harness.failureCode("tavrin/printing", "printPdf", {{"bytes", base64(bad)}}), "invalid-pdf");
    EXPECT_EQ(harness.failureCode("tavrin/printing", "sharePdf", {{"bytes", base64(bad)}}), "invalid-pdf");
  }
  const std::string pdf = base64(twoPagePdf());
  // The document is valid here, so the format alone causes the refusal: a zero width, a missing
  // width, and a string where an object is expected.
  for (const json& format : {json{{"width", 0}, {"height", 10}}, json{{"height", 10}}, json("A4")}) {
    EXPECT_EQ(harness.failureCode("tavrin/printing", "printPdf", {{"bytes", pdf}, {"format", format}}), "bad-arguments")
        << format.dump();
  }
}

}  // namespace

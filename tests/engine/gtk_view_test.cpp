// The GTK renderer and embedding, started for real under a display.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "embedding/engine_view.hpp"
#include "gtk/cairo_painter.hpp"
#include "gtk/gtk_backend.hpp"
#include "gtk/key_map.hpp"
#include "support/wait.hpp"
#include "support/widget_drawing.hpp"
#include "support/x_pointer.hpp"
#include "ui/canvas.hpp"
#include "ui/frame_clock.hpp"
#include "ui/kept_picture.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;

std::string binDir() { return std::getenv("TAVRIN_BIN_DIR") ? std::getenv("TAVRIN_BIN_DIR") : "."; }

void spinFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

// Runs the main loop until the engine has laid out and drawn a frame after its frame `before` and owes
// none: what a change made since then asked for is on screen, native controls placed.
bool drawnSince(Engine& engine, int before) {
  return testsupport::waitOnLoop([&] { return engine.frameCount() > before && !engine.framePending(); });
}

// The views of type V in the engine's tree, in tree order.
template <class V>
std::vector<V*> viewsOf(Engine& engine) {
  std::vector<V*> found;
  visitTree(*engine.root(), [&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e)) {
      if (auto* v = dynamic_cast<V*>(&s->view())) found.push_back(v);
    }
  });
  return found;
}

std::vector<GtkWidget*> nativeChildren(TavrinEngineView* view) {
  std::vector<GtkWidget*> out;
  gtk_container_forall(GTK_CONTAINER(view), [](GtkWidget* w, gpointer data) {
    static_cast<std::vector<GtkWidget*>*>(data)->push_back(w);
  }, &out);
  return out;
}

// A window with an engine view, as the host builds it.
struct Window {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  TavrinEngineView* view = nullptr;
  bool firstFrame = false;
  int firstFrames = 0;
  int draws = 0;

  explicit Window(const char* module, const char* argument = "--flag") {
    TavrinEngineProject* project = tavrin_engine_project_new();
    tavrin_engine_project_set_assets_path(project, (binDir() + "/data").c_str());
    tavrin_engine_project_set_module_path(project, module);
    char* args[] = {const_cast<char*>(argument), nullptr};
    tavrin_engine_project_set_entry_arguments(project, args);
    view = tavrin_engine_view_new(project);
    g_object_unref(project);
    GdkRGBA black{0, 0, 0, 1};
    tavrin_engine_view_set_background_color(view, &black);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "first-frame", G_CALLBACK(+[](TavrinEngineView*, gpointer self) {
      auto* w = static_cast<Window*>(self);
      w->firstFrame = true;
      ++w->firstFrames;
      gtk_widget_show(w->window);
    }), this);
    g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
      ++static_cast<Window*>(self)->draws;
      return FALSE;
    }), this);
    gtk_widget_realize(GTK_WIDGET(view));
  }
  ~Window() { gtk_widget_destroy(window); }
  Engine& engine() { return *tavrin_engine_view_get_engine(view); }
  // Asks for a repaint of the view and waits until it is drawn, with the frame the engine owed laid out
  // first: what drawing does (a signal, a style change) has happened by then.
  bool drawnAgain() {
    if (!testsupport::waitOnLoop([&] { return !engine().framePending(); })) return false;
    const int before = draws;
    gtk_widget_queue_draw(GTK_WIDGET(view));
    return testsupport::waitOnLoop([&] { return draws > before; });
  }
};

std::string probeModule() { return binDir() + "/../tests/libengine_probe_app.so"; }

// The colours of the view drawn now (every second pixel of every second row).
std::set<std::uint32_t> coloursOf(TavrinEngineView* view) {
  const int vw = gtk_widget_get_allocated_width(GTK_WIDGET(view));
  const int vh = gtk_widget_get_allocated_height(GTK_WIDGET(view));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vw, vh);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(GTK_WIDGET(view), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::set<std::uint32_t> colours;
  const auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < vh; y += 2) {
    for (int x = 0; x < vw; x += 2) colours.insert(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4));
  }
  cairo_surface_destroy(surface);
  return colours;
}

class GtkView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The presses below are real X input: a display of this process's own keeps other tests' windows
    // from being the one under the pointer.
    if (!support::usePrivateXServer()) g_warning("no private X server; using the shared display");
    // As the program starts: the font configuration is read, and the bundled fonts of the windows' assets
    // folder added to it, on a thread while the toolkit starts.
    engine::gtk::beginLoadingFontConfiguration(binDir() + "/data/fonts");
    gtk_init(nullptr, nullptr);
  }
};

TEST_F(GtkView, ModuleRendersAfterFirstFrameWithInterAndTheIconFont) {
  Window w(probeModule().c_str());
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(w.window); }));
  ASSERT_TRUE(w.drawnAgain());
  EXPECT_EQ(w.firstFrames, 1);

  // The bundled fonts are the application's own fonts.
  std::set<std::string> families;
  FcFontSet* app = FcConfigGetFonts(nullptr, FcSetApplication);
  ASSERT_NE(app, nullptr);
  for (int i = 0; i < app->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(app->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) families.insert(reinterpret_cast<char*>(family));
  }
  EXPECT_TRUE(families.count("Inter"));
  EXPECT_TRUE(families.count("Material Icons"));

  // Text in the family "Inter" is drawn with Inter, not a substitute.
  PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(w.view));
  PangoFontDescription* inter = pango_font_description_from_string("Inter 14px");
  PangoFont* loaded = pango_context_load_font(context, inter);
  ASSERT_NE(loaded, nullptr);
  PangoFontDescription* resolved = pango_font_describe(loaded);
  EXPECT_STREQ(pango_font_description_get_family(resolved), "Inter");
  pango_font_description_free(resolved);
  pango_font_description_free(inter);
  g_object_unref(loaded);

  // An icon name set in the icon font is one glyph (a ligature), not a word.
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Material Icons 24px");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "shopping_cart", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  EXPECT_LE(width, 30);
  // What the icon font lacks (pango measures each font with sample text) comes from Inter, loaded already,
  // not from a system face; GTK's own pieces default to Inter too.
  pango_layout_set_text(layout, "The quick brown fox.", -1);
  std::set<std::string> used;
  PangoLayoutIter* runs = pango_layout_get_iter(layout);
  do {
    if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs)) {
      PangoFontDescription* face = pango_font_describe(run->item->analysis.font);
      used.insert(pango_font_description_get_family(face));
      pango_font_description_free(face);
    }
  } while (pango_layout_iter_next_run(runs));
  pango_layout_iter_free(runs);
  EXPECT_EQ(used, (std::set<std::string>{"Material Icons", "Inter"}));
  gchar* defaultFont = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &defaultFont, nullptr);
  EXPECT_STREQ(defaultFont, "Inter 10");
  g_free(defaultFont);
  pango_font_description_free(font);
  g_object_unref(layout);

  // Selectable text is a selectable label; the text field is a real entry placed by the engine.
  auto children = nativeChildren(w.view);
  ASSERT_EQ(children.size(), 2u);
  ASSERT_TRUE(GTK_IS_LABEL(children[0]));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(children[0])), "Order #1042");
  EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(children[0])));
  children.erase(children.begin());
  ASSERT_TRUE(GTK_IS_ENTRY(children[0]));
  // The label stands where the text goes until the entry takes the focus; then the hint shows.
  GtkWidget* nameEntry = children[0];
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(nameEntry)), "");
  gtk_widget_grab_focus(nameEntry);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return std::string(gtk_entry_get_placeholder_text(GTK_ENTRY(nameEntry))) == "Your name"; }));
  EXPECT_EQ(nativeChildren(w.view).back(), nameEntry);  // the same entry, still focused
  EXPECT_TRUE(gtk_widget_is_focus(nameEntry));
  GtkAllocation a;
  gtk_widget_get_allocation(children[0], &a);
  EXPECT_GT(a.width, 400);
  EXPECT_GT(a.y, 24);

  // A screenshot of the view is not blank: background, text, icons, the field and the button.
  EXPECT_GT(coloursOf(w.view).size(), 20u);
}

// A module whose start awaits work elsewhere puts its page up after its entry returned: the window is shown
// for a frame with that page, not with the view's bare background first.
TEST_F(GtkView, AModuleThatPutsItsPageUpLateIsShownWithIt) {
  Window w(probeModule().c_str(), "--late");
  std::size_t coloursWhenShown = 0;
  g_signal_connect(w.view, "first-frame", G_CALLBACK(+[](TavrinEngineView* view, gpointer colours) {
    *static_cast<std::size_t*>(colours) = coloursOf(view).size();
  }), &coloursWhenShown);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  EXPECT_GT(coloursWhenShown, 20u);
  EXPECT_EQ(w.firstFrames, 1);
}

// The font size (pango units of points) an entry draws with now.
int entryFontSize(GtkWidget* entry) {
  PangoFontDescription* font = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(entry);
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_FONT, &font, nullptr);
  const int size = pango_font_description_get_size(font);
  pango_font_description_free(font);
  return size;
}

// An entry shows its text at the engine's size from its first frame on: the theme's transitions do not glide
// its font from the toolkit's default, which would draw each frame at a size of its own.
// Every icon the screens name by a literal is a glyph of the icon font: a name the font lacks is set as a
// word in the icon font's fallback and spills over whatever stands beside it.
TEST_F(GtkView, EveryIconNamedInTheSourcesIsAGlyphOfTheIconFont) {
  Window w(probeModule().c_str());
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  const std::regex named(R"re((?:[iI]con\s*=\s*|Icon\{\s*\.name\s*=\s*)"([a-z0-9_]+)")re");
  std::set<std::string> names;
  for (const char* folder : {"module", "engine"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TAVRIN_TEST_SOURCE_DIR) / folder)) {
      const auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), named), end; it != end; ++it) names.insert((*it)[1].str());
    }
  }
  ASSERT_GT(names.size(), 100u) << "the sources' icons were not found";
  PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(w.view));
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Material Icons 24px");
  pango_layout_set_font_description(layout, font);
  std::vector<std::string> words;
  for (const auto& name : names) {
    pango_layout_set_text(layout, name.c_str(), -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    if (width > 30) words.push_back(name);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  EXPECT_TRUE(words.empty()) << "not in the icon font: " << fmt::format("{}", fmt::join(words, ", "));
}

// The probe page's entry once its window shows; null if it does not.
GtkWidget* shownEntry(Window& w) {
  GtkWidget* entry = nullptr;
  testsupport::waitOnLoop([&] {
    if (!w.firstFrame || !gtk_widget_get_mapped(w.window)) return false;
    for (GtkWidget* child : nativeChildren(w.view)) {
      if (GTK_IS_ENTRY(child)) entry = child;
    }
    return entry != nullptr;
  });
  return entry;
}

TEST_F(GtkView, EntriesShowTheirFontSizeAtOnce) {
  Window w(probeModule().c_str());
  GtkWidget* entry = shownEntry(w);
  ASSERT_NE(entry, nullptr);
  const int first = entryFontSize(entry);
  ASSERT_TRUE(w.drawnAgain());
  ASSERT_TRUE(w.drawnAgain());
  EXPECT_EQ(entryFontSize(entry), first);
  EXPECT_EQ(first, int(10.5 * PANGO_SCALE));  // the field's 14 px, which GTK gives in points
}

// An entry hides its characters behind the one the toolkit would choose for its font by itself: the
// backend finds it once per font, where the toolkit would search for it again at each change of the
// entry's style.
TEST_F(GtkView, EntriesHideTheirCharactersBehindTheToolkitsOwnChoiceForTheirFont) {
  Window w(probeModule().c_str());
  GtkWidget* entry = shownEntry(w);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(w.drawnAgain());
  // An entry of the toolkit's own with the same style classes, in a window of its own.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* plain = gtk_entry_new();
  GList* classes = gtk_style_context_list_classes(gtk_widget_get_style_context(entry));
  for (GList* c = classes; c != nullptr; c = c->next) {
    gtk_style_context_add_class(gtk_widget_get_style_context(plain), static_cast<const char*>(c->data));
  }
  g_list_free(classes);
  gtk_container_add(GTK_CONTAINER(window), plain);
  gtk_widget_show_all(window);
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(plain); }));
  gboolean chosenByTheToolkit = TRUE, chosenByTheBackend = FALSE;
  g_object_get(plain, "invisible-char-set", &chosenByTheToolkit, nullptr);
  g_object_get(entry, "invisible-char-set", &chosenByTheBackend, nullptr);
  EXPECT_FALSE(chosenByTheToolkit);
  EXPECT_TRUE(chosenByTheBackend);
  EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(entry)), gtk_entry_get_invisible_char(GTK_ENTRY(plain)));
  EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(entry)), 0x25CFu);  // the black circle, which the face has
  gtk_widget_destroy(window);
}

// A paragraph laid out again as it was (a view rebuilt around it each frame of an animation) is the
// layout made before; any change of its words, style, limits, scale or width is laid out anew.
TEST_F(GtkView, AParagraphLaidOutAgainAsItWasKeepsItsLayoutAndAChangedOneIsLaidOutAnew) {
  Window w("");
  Backend& backend = w.engine().backend();
  const ParagraphRequest base{.runs = {{"Preparing your workspace...", TextStyle{.size = 14, .weight = 600}}}};
  const TextLayout first = backend.layoutText(base, 200);
  ASSERT_TRUE(first.native);
  EXPECT_EQ(backend.layoutText(base, 200).native, first.native);
  struct Change {
    const char* what;
    ParagraphRequest request;
    double width;
  };
  ParagraphRequest words = base, weight = base, lines = base, scale = base, added = base;
  words.runs[0].text = "Preparing your workspace";
  weight.runs[0].style.weight = 400;
  lines.maxLines = 1;
  scale.textScale = 1.5;
  added.runs.push_back({" now", TextStyle{.size = 14}});
  const Change changes[] = {{"words", words, 200}, {"weight", weight, 200}, {"lines", lines, 200},
                            {"scale", scale, 200}, {"runs", added, 200},    {"width", base, 100}};
  for (const Change& change : changes) {
    const TextLayout again = backend.layoutText(change.request, change.width);
    EXPECT_NE(again.native, first.native) << change.what;
  }
  EXPECT_GT(backend.layoutText(scale, 400).size.width, first.size.width) << "the larger scale measures wider";
  EXPECT_EQ(backend.layoutText(base, 200).native, first.native) << "the first is still kept";
}

// The line of `layout` that the byte at `index` is on.
int lineOfByte(PangoLayout* layout, int index) {
  int line = -1, x = 0;
  pango_layout_index_to_line_x(layout, index, FALSE, &line, &x);
  return line;
}

// A paragraph narrow enough that it must wrap inside its amount keeps the amount, its grouping spaces,
// its sign (a minus sign too) and its currency label before or after it (in capitals, or "KSh"), on one line; plain words still wrap at their spaces, and an
// amount wider than the whole line breaks between its characters rather than running past the edge.
TEST_F(GtkView, AnAmountInAWrappedParagraphStaysOnOneLine) {
  Window w("");
  Backend& backend = w.engine().backend();
  const TextStyle style{.size = 14};
  const auto paragraph = [&](const std::string& text) { return ParagraphRequest{.runs = {{text, style}}, .softWrap = true}; };
  struct Case {
    const char* before;  // the words before the amount, and up to where the line would have broken
    const char* amount;
    const char* brokenAt;
  };
  const Case cases[] = {
      {"Net pay for the month ", "MK 15 000,00", "MK 15"},
      {"Net pay for the month ", "-MK 1 250 000,50", "-MK 1 250"},
      {"Net pay for the month ", "MK -2 500", "MK -2"},
      {"Net pay for the month ", "15 000,00 MK", "15 000,00"},
      {"Net pay for the month ", "USD 15\xE2\x80\x89" "000.00", "USD 15"},
      {"Net pay for the month ", "KSh 15 000,00", "KSh 15"},
      {"Net pay for the month ", "15 000,00 KSh", "15 000,00"},
      {"Net pay for the month ", "MK \xE2\x88\x92" "2 500", "MK \xE2\x88\x92" "2"},
      {"Net pay for the month ", "KSh \xE2\x88\x92" "1 250", "KSh \xE2\x88\x92" "1"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.before) + c.amount + " after tax";
    // Wide enough for the words and the amount up to `brokenAt`: without the amount kept whole, the line
    // breaks there.
    const double width = backend.layoutText(paragraph(std::string(c.before) + c.brokenAt), INFINITY).size.width + 2;
    const TextLayout laid = backend.layoutText(paragraph(text), width);
    auto* layout = static_cast<PangoLayout*>(laid.native.get());
    ASSERT_NE(layout, nullptr) << c.amount;
    const int start = int(std::strlen(c.before));
    const int last = start + int(std::strlen(c.amount)) - 1;
    EXPECT_EQ(lineOfByte(layout, start), lineOfByte(layout, last)) << c.amount << " in \"" << text << "\"";
    EXPECT_EQ(lineOfByte(layout, start), 1) << c.amount << " moves to the next line whole";
    EXPECT_EQ(lineOfByte(layout, 0), 0) << c.amount;
  }

  const std::string wide = "MK 15 000 000 000,00";
  const double narrow = backend.layoutText(paragraph("MK 15 000"), INFINITY).size.width;
  const TextLayout laid = backend.layoutText(paragraph(wide), narrow);
  auto* layout = static_cast<PangoLayout*>(laid.native.get());
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  EXPECT_GT(pango_layout_get_line_count(layout), 1);
  EXPECT_LE(logical.x + logical.width, std::ceil(narrow)) << "the too wide amount breaks as a long word";
}

// The pixels of `surface`, read through an image of them.
std::vector<std::uint32_t> pixelsOf(cairo_surface_t* surface, int width, int height) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  std::vector<std::uint32_t> out;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    out.insert(out.end(), row, row + width);
  }
  cairo_surface_destroy(image);
  return out;
}

// A surface of the kind the window draws on (on X, a pixmap of the server's) or one in memory, with a
// gradient under what is drawn on it.
cairo_surface_t* backgroundSurface(bool onServer, int width, int height) {
  cairo_surface_t* surface =
      onServer ? gdk_window_create_similar_surface(gdk_get_default_root_window(), CAIRO_CONTENT_COLOR_ALPHA, width, height)
               : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(fade, 0, 0.98, 0.98, 0.99);
  cairo_pattern_add_color_stop_rgb(fade, 1, 0.07, 0.1, 0.17);
  cairo_set_source(cr, fade);
  cairo_paint(cr);
  cairo_pattern_destroy(fade);
  cairo_destroy(cr);
  return surface;
}

struct GridCase {
  const char* name;
  std::function<void(Path&, Offset)> shape;  // adds the shape moved by the offset
  Size step;
  Offset origin;  // where the canvas lies on the surface
  int columns, rows;
};
constexpr int gridWidth = 300, gridHeight = 220;
const Paint gridPaint{.color = Color::rgb(0x2563EB).withOpacity(0.35)};

class CairoGrid : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
};

TEST_F(CairoGrid, AStampedGridHasThePixelsOfOneFillOfAllItsCopies) {
  const GridCase cases[] = {
      {"small dots", [](Path& p, Offset at) { p.addCircle({17 + at.x, 17 + at.y}, 1); }, {34, 34}, {0, 0}, 9, 6},
      {"off the pixel grid", [](Path& p, Offset at) { p.addCircle({5.3 + at.x, 4.6 + at.y}, 2.2); }, {12, 11}, {0.5, 0.25}, 20, 17},
      {"a ring, one outline in another",
       [](Path& p, Offset at) { p.addCircle({8 + at.x, 8 + at.y}, 6).addCircle({8 + at.x, 8 + at.y}, 3); }, {17, 16}, {3, 7}, 14, 12},
      {"a rounded square of lines and arcs",
       [](Path& p, Offset at) { p.addRoundedRect({2 + at.x, 3 + at.y, 9, 7}, BorderRadius::all(2.5)); }, {13, 13}, {4, 2}, 25, 19},
      {"cut by the surface's right and bottom edges", [](Path& p, Offset at) { p.addCircle({10 + at.x, 10 + at.y}, 4); },
       {21, 21}, {150, 100}, 18, 16},
  };
  for (const GridCase& c : cases) {
    for (bool onServer : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", c.name, onServer ? "on the display server" : "in memory"));
      cairo_surface_t* stamped = backgroundSurface(onServer, gridWidth, gridHeight);
      cairo_t* cr = cairo_create(stamped);
      cairo_translate(cr, c.origin.x, c.origin.y);
      Path one;
      c.shape(one, {0, 0});
      EXPECT_TRUE(engine::gtk::cairoFillGrid(cr, one, c.step, c.columns, c.rows, gridPaint));
      cairo_destroy(cr);

      cairo_surface_t* filled = backgroundSurface(onServer, gridWidth, gridHeight);
      const auto before = pixelsOf(filled, gridWidth, gridHeight);
      cr = cairo_create(filled);
      cairo_translate(cr, c.origin.x, c.origin.y);
      Path all;
      for (int row = 0; row < c.rows; ++row) {
        for (int column = 0; column < c.columns; ++column) c.shape(all, {column * c.step.width, row * c.step.height});
      }
      engine::gtk::cairoDrawPath(cr, all, gridPaint);
      cairo_destroy(cr);

      const auto got = pixelsOf(stamped, gridWidth, gridHeight), want = pixelsOf(filled, gridWidth, gridHeight);
      std::size_t differing = 0;
      for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
      EXPECT_EQ(differing, 0u);
      EXPECT_NE(want, before) << "the grid shows";
      cairo_surface_destroy(stamped);
      cairo_surface_destroy(filled);
    }
  }
}

TEST_F(CairoGrid, AGridThatCannotBeStampedAlikeIsLeftToTheFillOfAllItsCopies) {
  const auto dot = [](Path& p, Offset at) { p.addCircle({6 + at.x, 6 + at.y}, 2); };
  struct Declined {
    const char* name;
    Size step;
    Matrix transform;
    Paint paint;
  };
  const Declined cases[] = {
      {"copies cut by the surface's left and top edges", {12, 12}, Matrix::translation(-5, -5), gridPaint},
      {"a scale", {12, 12}, Matrix::scaling(2, 2), gridPaint},
      {"a turn", {12, 12}, Matrix::rotation(0.3), gridPaint},
      {"steps between pixels", {12.5, 12}, {}, gridPaint},
      {"a cell smaller than the shape", {5, 12}, {}, gridPaint},
      {"an outline", {12, 12}, {}, Paint{.color = gridPaint.color, .stroke = true}},
      {"a gradient", {12, 12}, {}, Paint{.gradient = CanvasGradient{.colors = {Color::rgb(0x2563EB), Color::rgb(0x7C3AED)}}}},
  };
  for (const Declined& c : cases) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* surface = backgroundSurface(false, gridWidth, gridHeight);
    const auto before = pixelsOf(surface, gridWidth, gridHeight);
    cairo_t* cr = cairo_create(surface);
    engine::gtk::cairoTransform(cr, c.transform);
    Path one;
    dot(one, {0, 0});
    EXPECT_FALSE(engine::gtk::cairoFillGrid(cr, one, c.step, 5, 5, c.paint));
    cairo_destroy(cr);
    EXPECT_EQ(pixelsOf(surface, gridWidth, gridHeight), before) << "nothing is drawn";
    cairo_surface_destroy(surface);
  }
}

TEST(KeyMap, GdkKeysBecomeLogicalKeys) {
  const std::pair<guint, LogicalKey> cases[] = {
      {GDK_KEY_Return, keys::enter},      {GDK_KEY_KP_Enter, keys::numpadEnter}, {GDK_KEY_ISO_Left_Tab, keys::tab},
      {GDK_KEY_Escape, keys::escape},     {GDK_KEY_F2, keys::f2},                {GDK_KEY_F9, keys::f9},
      {GDK_KEY_K, LogicalKey::character('k')}, {GDK_KEY_KP_7, LogicalKey::character('7')}, {GDK_KEY_Up, keys::arrowUp},
  };
  for (const auto& [keyval, expected] : cases) EXPECT_EQ(engine::gtk::logicalKey(keyval), expected) << keyval;

  GdkEventKey event{};
  event.keyval = GDK_KEY_K;
  event.state = GDK_SHIFT_MASK;
  KeyEvent shifted = engine::gtk::translateKey(&event);
  EXPECT_EQ(shifted.character, "K");
  EXPECT_TRUE(shifted.modifiers.shift);
  event.keyval = GDK_KEY_k;
  event.state = GDK_CONTROL_MASK;
  KeyEvent control = engine::gtk::translateKey(&event);
  EXPECT_EQ(control.key, LogicalKey::character('k'));
  EXPECT_TRUE(control.character.empty());  // Ctrl+K types nothing
}

TEST(KeyMap, EventTimesKeepTheirSpacingOnTheLoopsClock) {
  using namespace std::chrono_literals;
  engine::gtk::EventTimeline timeline;
  const async::TimePoint t0{100s};
  EXPECT_EQ(timeline.stamp(5000, t0), t0);
  // Three keys pressed 150 ms apart, handled together 400 ms later after a busy moment.
  EXPECT_EQ(timeline.stamp(5150, t0 + 700ms), t0 + 150ms);
  EXPECT_EQ(timeline.stamp(5300, t0 + 700ms), t0 + 300ms);
  // The display server's clock wraps at 2^32 milliseconds.
  engine::gtk::EventTimeline wrapping;
  wrapping.stamp(0xFFFFFFF0u, t0);
  EXPECT_EQ(wrapping.stamp(0x10u, t0 + 1s), t0 + 32ms);
  // An event without a time, or one that would lie ahead of the clock, is stamped when it is handled.
  EXPECT_EQ(timeline.stamp(GDK_CURRENT_TIME, t0 + 2s), t0 + 2s);
  EXPECT_EQ(timeline.stamp(9000, t0 + 1s), t0 + 1s);
  EXPECT_EQ(timeline.stamp(9005, t0 + 3s), t0 + 1s + 5ms);
}

class Editor final : public StatefulView {
 public:
  std::string hint = "first hint";
  TextController text;
  std::vector<std::string> changes;
  std::vector<std::string> keys;
  int presses = 0;
  void setHint(std::string h) {
    setState([&] { hint = std::move(h); });
  }
  Node build(BuildContext&) override {
    return Focus{.onKey = [this](const KeyEvent& e) {
                   if (e.kind == KeyEventKind::down) keys.push_back(e.key.name());
                   return e.key == keys::escape ? KeyResult::handled : KeyResult::ignored;
                 },
                 .child = Column{.children = {TextField{.controller = &text, .hint = hint, .autofocus = true,
                                                        .onChanged = [this](const std::string& s) { changes.push_back(s); }},
                                              Button{.label = "Count", .onPressed = [this] { ++presses; }}}}};
  }
};

TEST_F(GtkView, PropertyChangeUpdatesTheSameWidgetAndEditsFlowBothWays) {
  Window w(nullptr);  // no module: the test drives the engine itself
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  GlobalKey key;
  w.engine().runApp(view<Editor>(key));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return nativeChildren(w.view).size() == 1; }));
  GtkWidget* entry = nativeChildren(w.view)[0];
  auto* editor = key.currentView<Editor>();
  ASSERT_NE(editor, nullptr);

  editor->setHint("second hint");
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return std::string(gtk_entry_get_placeholder_text(GTK_ENTRY(entry))) == "second hint"; }));
  EXPECT_EQ(nativeChildren(w.view)[0], entry);

  // Text set from code shows in the entry without an onChanged; typing into the entry reaches the view.
  editor->text.setText("from code");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "from code");
  EXPECT_TRUE(editor->changes.empty());

  // Bytes that are not UTF-8 are shown with replacement characters, never handed to GTK as they are.
  editor->text.setText("bad \xff byte");
  EXPECT_TRUE(g_utf8_validate(gtk_entry_get_text(GTK_ENTRY(entry)), -1, nullptr));
  gtk_entry_set_text(GTK_ENTRY(entry), "typed");
  EXPECT_EQ(editor->text.text(), "typed");
  EXPECT_EQ(editor->changes, std::vector<std::string>{"typed"});

  // Escape pressed in the focused entry reaches the page's handler through the window.
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return gtk_widget_is_focus(entry); }));
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w.window)));
  event->key.keyval = GDK_KEY_Escape;
  event->key.hardware_keycode = 9;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
  EXPECT_EQ(editor->keys, std::vector<std::string>{"Escape"});

  // A click on the button, delivered by GDK to the view's window.
  Rect button;
  visitTree(*w.engine().root(), [&](Element& e) {
    if (e.node().is<Text>() && e.textContent() == "Count") button = e.globalRect();
  });
  ASSERT_GT(button.width, 0);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* click = gdk_event_new(type);
    click->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(w.view))));
    click->button.x = button.center().x;
    click->button.y = button.center().y;
    click->button.button = 1;
    gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(click);
    gdk_event_free(click);
  }
  EXPECT_EQ(editor->presses, 1);
}

// Two fields of two text colours; the first can change its colour.
class TwoColouredFields final : public StatefulView {
 public:
  static constexpr Color first = Color::rgb(0xDC2626), second = Color::rgb(0x16A34A), changed = Color::rgb(0x2563EB);
  TextController a, b;
  void change() {
    setState([&] { changed_ = true; });
  }
  Node build(BuildContext&) override {
    return Column{.children = {TextField{.controller = &a, .style = {.color = changed_ ? changed : first}},
                               TextField{.controller = &b, .style = {.color = second}}}};
  }

 private:
  bool changed_ = false;
};

TEST_F(GtkView, EachEntryShowsTheColourOfItsOwnStyleAndFollowsItsChange) {
  Window w(nullptr);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  GlobalKey key;
  w.engine().runApp(view<TwoColouredFields>(key));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return nativeChildren(w.view).size() == 2; }));
  const std::vector<GtkWidget*> entries = nativeChildren(w.view);
  auto colourOf = [](GtkWidget* entry) {
    GtkStyleContext* style = gtk_widget_get_style_context(entry);
    GdkRGBA c;
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &c);
    return Color::rgb(std::uint32_t(std::lround(c.red * 255)) << 16 | std::uint32_t(std::lround(c.green * 255)) << 8 |
                      std::uint32_t(std::lround(c.blue * 255)));
  };
  // Waits out the colours' transition.
  auto shows = [&](GtkWidget* entry, Color colour) {
    return testsupport::waitOnLoop([&] { return colourOf(entry) == colour; });
  };
  EXPECT_TRUE(shows(entries[0], TwoColouredFields::first));
  EXPECT_TRUE(shows(entries[1], TwoColouredFields::second));
  key.currentView<TwoColouredFields>()->change();
  EXPECT_TRUE(shows(entries[0], TwoColouredFields::changed));
  EXPECT_EQ(colourOf(entries[1]), TwoColouredFields::second);
  EXPECT_EQ(nativeChildren(w.view), entries);
}

TEST_F(GtkView, ScrolledOutEntriesAreHiddenAndImagesDecode) {
  Window w(nullptr);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(w.window); }));

  // A real PNG made by gdk-pixbuf, and bytes that are no image at all.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 30, 20);
  gdk_pixbuf_fill(pixbuf, 0xff0000ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  auto png = std::make_shared<std::vector<std::uint8_t>>(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  auto junk = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'});

  ScrollController controller;
  Nodes rows{Image{.key = "png", .bytes = png}, Image{.key = "junk", .bytes = junk, .width = 10, .height = 10}};
  for (int i = 0; i < 30; ++i) rows.push_back(TextField{.key = i, .hint = "row " + std::to_string(i)});
  w.engine().runApp(Scroll{.controller = &controller, .child = Column{.gap = 8, .children = rows}});
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return nativeChildren(w.view).size() == 30; }));

  // The images decode on their worker: the header gives the first its size, the second shows its error.
  Rect image;
  std::string pngDescription, junkDescription;
  auto look = [&] {
    visitTree(*w.engine().root(), [&](Element& e) {
      if (e.node().key() == Key("png")) image = e.globalRect(), pngDescription = e.describe();
      if (e.node().key() == Key("junk")) junkDescription = e.describe();
    });
    return pngDescription.find("decoded") != std::string::npos && junkDescription.find("error") != std::string::npos;
  };
  EXPECT_TRUE(testsupport::waitOnLoop(look)) << pngDescription << " / " << junkDescription;
  EXPECT_EQ(image.size(), (Size{30, 20}));
  EXPECT_NE(pngDescription.find("decoded 30x20"), std::string::npos) << pngDescription;

  auto visible = [&] {
    int n = 0;
    for (GtkWidget* child : nativeChildren(w.view)) n += gtk_widget_get_child_visible(child) ? 1 : 0;
    return n;
  };
  const int before = visible();
  EXPECT_LT(before, 30);  // only the rows inside the window are shown
  GtkWidget* first = nativeChildren(w.view)[0];
  EXPECT_TRUE(gtk_widget_get_child_visible(first));
  controller.jumpTo(controller.maxExtent());
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return !gtk_widget_get_child_visible(first); }));
  EXPECT_TRUE(gtk_widget_get_child_visible(nativeChildren(w.view).back()));
}


// A form whose last field is at the foot of the window; a banner put up above the fields pushes it out
// of sight.
class BannerForm final : public StatefulView {
 public:
  TextController last;
  bool banner = false;
  void showBanner() {
    setState([&] { banner = true; });
  }
  Node build(BuildContext&) override {
    Nodes rows;
    if (banner) rows.push_back(Box{.key = "banner", .height = 600, .color = Color::rgb(0x3B82F6)});
    for (int i = 0; i < 5; ++i) rows.push_back(TextField{.key = i, .hint = "row " + std::to_string(i)});
    rows.push_back(TextField{.key = "last", .controller = &last, .hint = "last"});
    return Scroll{.child = Column{.gap = 8, .children = std::move(rows)}};
  }
};

// The focused entry pushed out of sight keeps the window's keyboard focus (a hidden GTK child would lose
// it, and the keys typed next with it); the edit typed into it arrives and brings the field back into view.
TEST_F(GtkView, AFocusedEntryPushedOutOfSightKeepsTheKeyboardAndComesBackWhenTypedIn) {
  Window w(nullptr);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(w.window); }));
  GlobalKey key;
  w.engine().runApp(view<BannerForm>(key));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return nativeChildren(w.view).size() == 6; }));
  auto* form = key.currentView<BannerForm>();
  ASSERT_NE(form, nullptr);
  auto lastRect = [&] {
    Rect at;
    visitTree(*w.engine().root(), [&](Element& e) {
      if (e.node().key() == Key("last")) at = e.globalRect();
    });
    return at;
  };
  GtkWidget* entry = nativeChildren(w.view).back();
  gtk_widget_grab_focus(entry);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return gtk_window_get_focus(GTK_WINDOW(w.window)) == entry; }));
  ASSERT_TRUE(w.drawnAgain());
  const double height = gtk_widget_get_allocated_height(GTK_WIDGET(w.view));
  ASSERT_LT(lastRect().bottom(), height);

  form->showBanner();
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return lastRect().y > height; })) << lastRect().y << " in " << height;
  ASSERT_TRUE(w.drawnAgain());
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(w.window)), entry) << "the pushed entry lost the keyboard";

  gtk_entry_set_text(GTK_ENTRY(entry), "12");
  EXPECT_EQ(form->last.text(), "12");
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return lastRect().y < height && gtk_widget_get_child_visible(entry); }))
      << "the typed-in field stayed out of sight";
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(w.window)), entry);
}

// A field that opens on a press and asks for its focus in the same breath, before it is built (a coupon
// entry opened by Enter): its focus node, given on the next build, is already the window's focus.
class OpeningField final : public StatefulView {
 public:
  FocusNode focus;
  bool open = false;
  void openAndFocus() {
    setState([&] { open = true; });
    focus.requestFocus();
  }
  Node build(BuildContext&) override {
    Nodes rows{TextField{.key = "first", .hint = "first"}};
    if (open) rows.push_back(TextField{.key = "opened", .focusNode = &focus, .hint = "opened"});
    return Column{.gap = 8, .children = std::move(rows)};
  }
};

// The entry of a field whose focus was asked for before it was built takes the keyboard, so what is typed
// next reaches the field.
TEST_F(GtkView, AFieldFocusedBeforeItIsBuiltTakesTheKeyboard) {
  Window w(nullptr);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame; }));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(w.window); }));
  GlobalKey key;
  w.engine().runApp(view<OpeningField>(key));
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return nativeChildren(w.view).size() == 1; }));
  auto* form = key.currentView<OpeningField>();
  ASSERT_NE(form, nullptr);
  form->openAndFocus();
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return nativeChildren(w.view).size() == 2; }));
  GtkWidget* opened = nativeChildren(w.view).back();
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return gtk_window_get_focus(GTK_WINDOW(w.window)) == opened; }))
      << "the opened field's entry never took the keyboard";
}

// A photo file is decoded on the worker to the pixels its box shows; bytes whose header claims a picture
// too large to hold, and a file that is no picture, show the broken-image face.
TEST_F(GtkView, PhotosDecodeAtTheirShownSizeAndHugeOrBrokenFilesShowTheBrokenFace) {
  Window w(nullptr);
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return w.firstFrame && gtk_widget_get_mapped(w.window); }));
  const std::string folder = g_get_tmp_dir() + std::string("/tavrin-photos-") + std::to_string(getpid());
  g_mkdir_with_parents(folder.c_str(), 0700);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 800, 600);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  const std::string photo = folder + "/photo.jpg";
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, photo.c_str(), "jpeg", nullptr, nullptr));
  g_object_unref(pixbuf);
  gchar* bytes = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(photo.c_str(), &bytes, &length, nullptr));
  g_free(bytes);
  const std::string cut = folder + "/notes.jpg";
  ASSERT_TRUE(g_file_set_contents(cut.c_str(), "no picture here", -1, nullptr));
  // The signature, a header of 40,000 x 40,000 pixels and an empty first data chunk.
  const std::vector<std::uint8_t> huge{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                       0, 0, 0x9C, 0x40, 0, 0, 0x9C, 0x40, 8, 6, 0, 0, 0, 0x51, 0x0C, 0x0E, 0x05,
                                       0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
  const auto hugeBytes = std::make_shared<const std::vector<std::uint8_t>>(huge);

  w.engine().runApp(Row{.crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Image{.key = "photo", .file = photo, .width = 120, .height = 120, .fit = ImageFit::cover},
                                     Image{.key = "whole", .file = photo, .width = 200},
                                     Image{.key = "cut", .file = cut, .width = 100, .height = 100},
                                     Image{.key = "huge", .bytes = hugeBytes, .width = 100, .height = 100}}});
  auto state = [&](const char* key) {
    std::string out;
    visitTree(*w.engine().root(), [&](Element& e) {
      if (e.node().key() == Key(key)) out = e.describe();
    });
    return out;
  };
  auto brokenFaces = [&] {
    int broken = 0;
    visitTree(*w.engine().root(), [&](Element& e) { broken += e.node().is<Icon>() && e.node().as<Icon>().name == "broken_image"; });
    return broken;
  };
  EXPECT_TRUE(testsupport::waitOnLoop([&] {
    return state("photo").find("decoded") != std::string::npos && state("whole").find("decoded") != std::string::npos &&
           brokenFaces() == 2;
  })) << state("photo") << " / " << state("whole") << " / " << state("cut") << " / " << state("huge");
  EXPECT_NE(state("photo").find("decoded 160x120"), std::string::npos) << "covering 120 x 120: " << state("photo");
  EXPECT_NE(state("whole").find("decoded 200x150"), std::string::npos) << state("whole");
  EXPECT_NE(state("huge").find("too large"), std::string::npos) << state("huge");
  EXPECT_NE(state("cut").find("error"), std::string::npos) << state("cut");
  g_remove(photo.c_str());
  g_remove(cut.c_str());
  g_rmdir(folder.c_str());
}


// Other tests' windows share the display: the window is raised above them before each press.
void xClick(GtkWidget* window, Offset at) {
  gdk_window_raise(gtk_widget_get_window(window));
  gdk_display_sync(gtk_widget_get_display(window));
  spinFor(20);
  support::xMoveTo(int(at.x), int(at.y));
  spinFor(30);
  support::xButton(1, true);
  spinFor(30);
  support::xButton(1, false);
  spinFor(60);
}

// A 1280x720 window at the screen's origin running `root`, for real presses: its engine and where its view
// starts on the screen.
struct PressWindow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  TavrinEngineView* view = tavrin_engine_view_new(nullptr);
  bool mapped = false;
  Offset origin;

  explicit PressWindow(Node root) {
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    mapped = testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(window); });
    const int before = engine().frameCount();
    engine().runApp(std::move(root));
    mapped = drawnSince(engine(), before) && mapped;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &ox, &oy);
    origin = {double(ox), double(oy)};
  }
  ~PressWindow() { gtk_widget_destroy(window); }
  PressWindow(const PressWindow&) = delete;
  PressWindow& operator=(const PressWindow&) = delete;
  Engine& engine() { return *tavrin_engine_view_get_engine(view); }
};

// A card like the session gate's: a title, the opening cash with its currency prefix, and notes.
class GateCard final : public StatefulView {
 public:
  TextController cash{"1250.50"};
  FocusNode cashNode{"opening cash"};
  Node build(BuildContext&) override {
    return Center{.child = SizedBox{.width = 420,
                                    .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = "Opening Cash (MWK)"},
                                                                 TextField{.key = "cash", .controller = &cash, .focusNode = &cashNode,
                                                                           .prefix = Text{.text = "MK"}, .action = TextInputAction::next},
                                                                 TextField{.key = "notes", .hint = "Opening notes (optional)"}}}}};
  }
};

Rect rectInside(Engine& engine, const Key& key, const std::type_info& kind) {
  Rect found;
  visitTree(*engine.root(), [&](Element& e) {
    if (e.node().key() != key) return;
    visitTree(e, [&](Element& inner) {
      if (found.width == 0 && inner.node().is(kind)) found = inner.globalRect();
    });
  });
  return found;
}

// Real presses and keys, through the X server's test extension, in a 1280x720 window at the screen's
// origin: what GTK does with them (its entries' own windows, the view's window and the grab a press makes) is
// part of what is tested. The reported sequence: a press about 5 px inside the top of the field over its prefix, then one in its
// middle; each leaves the field focused in the engine and its entry focused in GTK, and the digits typed
// then go into it. A press in the padding under the notes' text moves the focus there.
TEST_F(GtkView, APressNearTheTopOfAFieldOverItsPrefixFocusesItsEntry) {
  GlobalKey key;
  PressWindow shown(ui::view<GateCard>(key));
  ASSERT_TRUE(shown.mapped);
  GtkWidget* window = shown.window;
  Engine& engine = shown.engine();
  const Offset origin = shown.origin;
  auto* gate = key.currentView<GateCard>();
  ASSERT_NE(gate, nullptr);
  const Rect box = rectInside(engine, "cash", typeid(GestureDetector));
  const Rect text = rectInside(engine, "cash", typeid(EditableText));
  ASSERT_GT(text.y - box.y, 5) << "the entry starts below the point pressed";
  auto cashEntryFocused = [&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return gate->cashNode.hasPrimaryFocus() && focus && GTK_IS_ENTRY(focus) &&
           std::string(gtk_entry_get_text(GTK_ENTRY(focus))) == gate->cash.text();
  };

  xClick(window, origin + Offset{box.x + 12, box.y + 5});
  EXPECT_TRUE(testsupport::waitOnLoop(cashEntryFocused)) << "after the press over the prefix";
  xClick(window, origin + text.center());
  EXPECT_TRUE(testsupport::waitOnLoop(cashEntryFocused)) << "after the press in the middle";
  gdk_window_raise(gtk_widget_get_window(window));  // keys go to the window under the pointer
  support::xType("7");
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return gate->cash.text().find('7') != std::string::npos; })) << gate->cash.text();

  const Rect notes = rectInside(engine, "notes", typeid(GestureDetector));
  xClick(window, origin + Offset{notes.x + notes.width / 2, notes.bottom() - 3});
  EXPECT_TRUE(testsupport::waitOnLoop([&] { return !gate->cashNode.hasPrimaryFocus(); }));
  xClick(window, origin + Offset{box.x + 12, box.y + 5});
  EXPECT_TRUE(testsupport::waitOnLoop(cashEntryFocused)) << "back from the notes by the prefix";
}


// A sheet drawn over a page: its buttons lie over the page's fields and their selectable text.
class CoveredPage final : public StatefulView {
 public:
  int taps = 0;
  bool covered = true;
  void uncover() {
    setState([&] { covered = false; });
  }
  Node build(BuildContext&) override {
    Nodes layers{Column{.gap = 12, .children = {Text{.key = "selectable", .text = "A line one can select and copy", .selectable = true},
                                                SizedBox{.width = 600, .child = TextField{.key = "search", .hint = "Search"}}}}};
    if (covered) {
      layers.push_back(Positioned{.left = 0, .top = 0, .width = 640, .height = 120,
                                  .child = Box{.color = Color::rgb(0xFFFFFF),
                                               .child = Row{.gap = 8, .children = {
                                                   Button{.key = "first", .label = "Counting sheet", .onPressed = [] {}},
                                                   Button{.key = "second", .label = "Import counted sheet",
                                                          .onPressed = [this] { ++taps; }}}}}});
    }
    return Stack{.children = std::move(layers)};
  }
};

// Real presses: a field's and a selectable text's own windows under the sheet take no press meant for
// the sheet's buttons above them; uncovered, a press focuses the field's entry again.
TEST_F(GtkView, PressesOverAFieldCoveredByASheetReachTheSheet) {
  GlobalKey key;
  PressWindow shown(ui::view<CoveredPage>(key));
  ASSERT_TRUE(shown.mapped);
  GtkWidget* window = shown.window;
  Engine& engine = shown.engine();
  const Offset origin = shown.origin;
  auto* page = key.currentView<CoveredPage>();
  ASSERT_NE(page, nullptr);
  const Rect second = rectInside(engine, "second", typeid(GestureDetector));
  const Rect search = rectInside(engine, "search", typeid(EditableText));
  const Rect selectable = rectInside(engine, "selectable", typeid(Text));
  ASSERT_TRUE(second.overlaps(search) || second.overlaps(selectable)) << "the button is not over the page's native controls";
  auto entryFocused = [&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return focus && GTK_IS_ENTRY(focus);
  };

  for (const Offset at : {second.center(), Offset{second.x + 6, second.y + 4}, Offset{second.right() - 6, second.bottom() - 4}}) {
    const int before = page->taps;
    xClick(window, origin + at);
    EXPECT_TRUE(testsupport::waitOnLoop([&] { return page->taps == before + 1; })) << "no tap at " << at.x << "," << at.y;
    EXPECT_FALSE(entryFocused()) << "the covered field took the press";
  }

  const int covered = engine.frameCount();
  page->uncover();
  ASSERT_TRUE(drawnSince(engine, covered)) << "the uncovered page was never drawn";
  xClick(window, origin + search.center());
  EXPECT_TRUE(testsupport::waitOnLoop(entryFocused)) << "the uncovered field took no press";
}

class Line final : public StatefulViewOf<int> {
 public:
  int changes = 0;
  void change() {
    setState([&] { ++changes; });
  }
  Node build(BuildContext&) override {
    return Box{.padding = EdgeInsets::all(8),
               .width = infinity,
               .height = 40,
               .color = changes % 2 ? Color::rgb(0xFDE68A) : Color::rgb(0xDBEAFE),
               .radius = BorderRadius::all(6),
               .shadows = {Shadow{.color = Color::argb(0x40000000), .offset = {0, 2}, .blur = 6}},
               .child = Text{.text = fmt::format("Line {} changed {} times", props(), changes)}};
  }
};

bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int stride = cairo_image_surface_get_stride(a);
  const int rows = cairo_image_surface_get_height(a);
  return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), std::size_t(stride) * rows) == 0;
}

// A shown window with the engine running `root`: what it showed drawn into `shown`, and a surface of the
// same size for drawing it anew.
struct ShownView {
  Window w{nullptr};
  GdkWindow* window = nullptr;
  cairo_surface_t* shown = nullptr;
  cairo_surface_t* fresh = nullptr;

  explicit ShownView(Node root) {
    if (!testsupport::waitOnLoop([&] { return w.firstFrame; }) || !testsupport::waitOnLoop([&] { return gtk_widget_get_mapped(w.window); })) return;
    const int before = w.engine().frameCount();
    w.engine().runApp(std::move(root));
    if (!drawnSince(w.engine(), before)) return;
    window = gtk_widget_get_window(GTK_WIDGET(w.view));
    const int vw = gtk_widget_get_allocated_width(GTK_WIDGET(w.view));
    const int vh = gtk_widget_get_allocated_height(GTK_WIDGET(w.view));
    shown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vw, vh);
    fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vw, vh);
    support::drawWidget(GTK_WIDGET(w.view), shown);
  }
  ~ShownView() {
    if (shown) cairo_surface_destroy(shown);
    if (fresh) cairo_surface_destroy(fresh);
  }
  ShownView(const ShownView&) = delete;
  ShownView& operator=(const ShownView&) = delete;
};

TEST_F(GtkView, RepaintingWhatAFrameChangedShowsTheSameAsAWholeRepaint) {
  ScrollController controller;
  Nodes lines;
  for (int i = 0; i < 40; ++i) lines.push_back(view<Line>(i, Key(i)));
  ShownView v(Box{.color = white, .child = Scroll{.controller = &controller, .padding = EdgeInsets::all(12),
                                                  .child = Column{.gap = 10, .children = lines}}});
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  GdkWindow* window = v.window;
  cairo_surface_t* shown = v.shown;
  cairo_surface_t* fresh = v.fresh;

  // Takes the area the last changes asked to repaint, draws only that over what was shown, and compares
  // it with the whole view drawn anew.
  auto patchAndCompare = [&](const char* what) -> cairo_rectangle_int_t {
    SCOPED_TRACE(what);
    cairo_region_t* damage = gdk_window_get_update_area(window);
    cairo_rectangle_int_t extents{0, 0, 0, 0};
    if (!damage) {
      ADD_FAILURE() << "nothing to repaint";
      return extents;
    }
    cairo_region_get_extents(damage, &extents);
    support::drawWidget(GTK_WIDGET(w.view), shown, damage);
    cairo_region_destroy(damage);
    support::drawWidget(GTK_WIDGET(w.view), fresh);
    EXPECT_TRUE(samePixels(shown, fresh));
    return extents;
  };

  // A line changes colour and text: its rectangle (and shadow) is repainted, nothing else.
  Line* line = nullptr;
  visitTree(*w.engine().root(), [&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e); s && e.node().key() == Key(2)) line = dynamic_cast<Line*>(&s->view());
  });
  ASSERT_NE(line, nullptr);
  gdk_window_get_update_area(window);  // what the start-up left
  line->change();
  w.engine().drawFrame();
  const auto changed = patchAndCompare("one line");
  EXPECT_LT(changed.height, 80);
  EXPECT_GT(changed.y, 80);

  // Scrolling repaints the scroll view; a change after it repaints the line where it now shows.
  controller.jumpTo(130);
  patchAndCompare("scrolled");
  line->change();
  w.engine().drawFrame();
  patchAndCompare("changed again after scrolling");
}

// Draws the area GDK would repaint the way GDK does: into a buffer as large as the area's extents (in the
// window's coordinates), then put onto what was shown.
void drawDamagedLikeGdk(GtkWidget* widget, cairo_surface_t* shown, const cairo_region_t* damage) {
  cairo_rectangle_int_t extents;
  cairo_region_get_extents(damage, &extents);
  cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extents.width, extents.height);
  cairo_surface_set_device_offset(buffer, -extents.x, -extents.y);
  support::drawWidget(widget, buffer, damage);
  cairo_t* cr = cairo_create(shown);
  gdk_cairo_region(cr, damage);
  cairo_clip(cr);
  cairo_set_source_surface(cr, buffer, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(buffer);
  cairo_surface_flush(shown);
}

std::uint32_t pixelAt(cairo_surface_t* surface, double x, double y) {
  const auto* data = cairo_image_surface_get_data(surface);
  return *reinterpret_cast<const std::uint32_t*>(data + int(y) * cairo_image_surface_get_stride(surface) + int(x) * 4);
}

// Four boxes of 80 by 40, two by two; the bottom right one changes colour.
class Quadrants final : public StatefulView {
 public:
  static constexpr Color topLeft = Color::rgb(0xDC2626), topRight = Color::rgb(0x16A34A),
                         bottomLeft = Color::rgb(0x2563EB);
  void change() {
    setState([&] { changed_ = true; });
  }
  Node build(BuildContext&) override {
    auto box = [](Color color, Node child = {}) { return Box{.width = 80, .height = 40, .color = color, .child = child}; };
    return Column{.mainAxisSize = MainAxisSize::min,
                  .children = {Row{.mainAxisSize = MainAxisSize::min, .children = {box(topLeft), box(topRight)}},
                               Row{.mainAxisSize = MainAxisSize::min,
                                   .children = {box(bottomLeft, Text{.text = "Till", .style = {.color = white}}),
                                                box(changed_ ? Color::rgb(0x7C3AED) : Color::rgb(0xFACC15))}}}};
  }

 private:
  bool changed_ = false;
};

TEST_F(GtkView, AScaledChildShowsAsAPictureOfItselfAndRepaintsInPart) {
  ShownView v(Box{.color = white, .child = Center{.child = Scale{.key = "scaled", .factor = 0.5, .child = view<Quadrants>()}}});
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  cairo_surface_t* shown = v.shown;

  // Laid out at 160 by 80, shown at half that about the centre.
  Rect laidOut;
  visitTree(*w.engine().root(), [&](Element& e) {
    if (e.node().key() == Key("scaled")) laidOut = e.globalRect();
  });
  ASSERT_EQ(laidOut.size(), (Size{160, 80}));
  auto colour = [](Color c) { return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; };
  EXPECT_EQ(pixelAt(shown, laidOut.x + 60, laidOut.y + 30), colour(Quadrants::topLeft));
  EXPECT_EQ(pixelAt(shown, laidOut.x + 100, laidOut.y + 30), colour(Quadrants::topRight));
  EXPECT_EQ(pixelAt(shown, laidOut.x + 10, laidOut.y + 10), colour(white)) << "outside the picture";
  EXPECT_EQ(pixelAt(shown, laidOut.x + 150, laidOut.y + 70), colour(white)) << "outside the picture";

  // The rebuilt view repaints where its picture shows (80 by 40); the part drawn shows the same as the
  // whole view drawn anew, though what the picture is made of lies half outside the repainted area.
  gdk_window_get_update_area(v.window);  // what the start-up left
  visitTree(*w.engine().root(), [&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e)) {
      if (auto* q = dynamic_cast<Quadrants*>(&s->view())) q->change();
    }
  });
  w.engine().drawFrame();
  cairo_region_t* damage = gdk_window_get_update_area(v.window);
  ASSERT_NE(damage, nullptr);
  cairo_rectangle_int_t extents;
  cairo_region_get_extents(damage, &extents);
  EXPECT_LE(extents.width, 82);
  EXPECT_LE(extents.height, 42);
  drawDamagedLikeGdk(GTK_WIDGET(w.view), shown, damage);
  cairo_region_destroy(damage);
  support::drawWidget(GTK_WIDGET(w.view), v.fresh);
  EXPECT_TRUE(samePixels(shown, v.fresh));
  EXPECT_EQ(pixelAt(shown, laidOut.x + 110, laidOut.y + 50), colour(Color::rgb(0x7C3AED)));
}

// The most any colour channel of a pixel differs between two surfaces of one size.
int largestChannelDifference(cairo_surface_t* a, cairo_surface_t* b) {
  const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
  int largest = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixelAt(a, x, y), q = pixelAt(b, x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        largest = std::max(largest, std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)));
      }
    }
  }
  return largest;
}

// A small square drawn scaled, through a picture, that changes colour; counts how often it is drawn.
class ChangingCorner final : public StatefulViewOf<int*> {
 public:
  static constexpr Color before = Color::rgb(0xFACC15), after = Color::rgb(0x7C3AED);
  void change() {
    setState([&] { changed_ = true; });
  }
  Node build(BuildContext&) override {
    int* paints = props();
    const Color color = changed_ ? after : before;
    return Scale{.factor = 0.9, .child = Canvas{.paint = [paints, color](CanvasContext& c, Size size) {
                                           ++*paints;
                                           c.drawRect({0, 0, size.width, size.height}, {.color = color});
                                         }}};
  }

 private:
  bool changed_ = false;
};

TEST_F(GtkView, FarApartPiecesOfARepaintArePaintedEachOnItsOwnAndOnce) {
  // Two squares far apart at heights that overlap, so that the repainted region cuts each into bands, and
  // a canvas between them that counts its paints.
  constexpr Rect first{10, 10, 30, 30}, second{260, 20, 30, 30}, between{130, 15, 40, 30};
  int cornerPaints = 0, betweenPaints = 0;
  auto at = [](const Rect& r, Node child) {
    return Positioned{.left = r.x, .top = r.y, .width = r.width, .height = r.height, .child = std::move(child)};
  };
  ShownView v(Box{.color = white,
                  .child = Align{.alignment = alignment::topLeft,
                                 .child = SizedBox{.width = 300, .height = 60,
                                                   .child = Stack{.children = {
                                                                      at(first, view<ChangingCorner>(&cornerPaints)),
                                                                      at(second, view<ChangingCorner>(&cornerPaints)),
                                                                      at(between, Canvas{.paint = [&betweenPaints](CanvasContext& c, Size size) {
                                                                           ++betweenPaints;
                                                                           c.drawCircle({size.width / 2, size.height / 2}, 12,
                                                                                        {.color = Color::rgb(0x2563EB)});
                                                                         }})}}}}});
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  const std::vector<ChangingCorner*> corners = viewsOf<ChangingCorner>(w.engine());
  ASSERT_EQ(corners.size(), 2U);
  const int betweenDrawn = betweenPaints;
  EXPECT_GE(betweenDrawn, 1);

  // Both squares repaint, each drawn once though the region holds it in two bands; the canvas inside the
  // box around them, in neither, is not painted; the view shows the same as drawn anew (but for a step or
  // two of rounding where the scaled squares' edges are blended).
  gdk_window_get_update_area(v.window);  // what the start-up left
  for (ChangingCorner* corner : corners) corner->change();
  w.engine().drawFrame();
  cairo_region_t* damage = gdk_window_get_update_area(v.window);
  ASSERT_NE(damage, nullptr);
  EXPECT_GT(cairo_region_num_rectangles(damage), 2);
  cornerPaints = 0;
  drawDamagedLikeGdk(GTK_WIDGET(w.view), v.shown, damage);
  cairo_region_destroy(damage);
  EXPECT_EQ(cornerPaints, 2);
  EXPECT_EQ(betweenPaints, betweenDrawn) << "painted under the clip of the two squares";
  support::drawWidget(GTK_WIDGET(w.view), v.fresh);
  EXPECT_LE(largestChannelDifference(v.shown, v.fresh), 2);
  auto colour = [](Color c) { return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; };
  EXPECT_EQ(pixelAt(v.shown, first.center().x, first.center().y), colour(ChangingCorner::after));
  EXPECT_EQ(pixelAt(v.shown, second.center().x, second.center().y), colour(ChangingCorner::after));
  // The whole view drawn anew paints the canvas once.
  EXPECT_EQ(betweenPaints, betweenDrawn + 1);
}

// The areas a frame repaints go to GDK together: one invalidation of the window, not one per area.
TEST_F(GtkView, TheAreasAFrameRepaintsAreOneInvalidationOfTheWindow) {
  int paints = 0;
  constexpr cairo_rectangle_int_t first{10, 10, 30, 30}, second{260, 10, 30, 30};
  auto at = [](const cairo_rectangle_int_t& r, Node child) {
    return Positioned{.left = double(r.x), .top = double(r.y), .width = double(r.width), .height = double(r.height),
                      .child = std::move(child)};
  };
  ShownView v(Box{.color = white,
                  .child = Align{.alignment = alignment::topLeft,
                                 .child = SizedBox{.width = 300, .height = 60,
                                                   .child = Stack{.children = {at(first, view<ChangingCorner>(&paints)),
                                                                               at(second, view<ChangingCorner>(&paints))}}}}});
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  const std::vector<ChangingCorner*> corners = viewsOf<ChangingCorner>(w.engine());
  ASSERT_EQ(corners.size(), 2U);
  // Every invalidation of the window while the frame is drawn (the toolkit may add its own).
  static std::vector<cairo_region_t*> invalidated;
  invalidated.clear();
  gdk_window_set_invalidate_handler(v.window, [](GdkWindow*, cairo_region_t* region) {
    invalidated.push_back(cairo_region_copy(region));
  });
  const int before = w.engine().frameCount();
  const int painted = paints;
  for (ChangingCorner* corner : corners) corner->change();
  ASSERT_TRUE(drawnSince(w.engine(), before));
  gdk_window_set_invalidate_handler(v.window, nullptr);
  // Those that lie within the two squares are the frame's: one, holding both.
  cairo_region_t* squares = cairo_region_create_rectangle(&first);
  cairo_region_union_rectangle(squares, &second);
  int frames = 0;
  for (cairo_region_t* region : invalidated) {
    cairo_region_t* outside = cairo_region_copy(region);
    cairo_region_subtract(outside, squares);
    if (cairo_region_is_empty(outside)) {
      ++frames;
      EXPECT_TRUE(cairo_region_contains_point(region, 25, 25) && cairo_region_contains_point(region, 275, 25));
    }
    cairo_region_destroy(outside);
    cairo_region_destroy(region);
  }
  cairo_region_destroy(squares);
  EXPECT_EQ(frames, 1);
  // Both squares are painted from it.
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return paints >= painted + 2; }));
}

// A blue circle in the middle of a kept picture of 80 by 40; `paints` counts how often the circle is drawn.
Node keptCircle(int* paints) {
  return KeepPicture{.version = 1,
                     .child = Canvas{.width = 80, .height = 40, .paint = [paints](CanvasContext& c, Size size) {
                                       ++*paints;
                                       c.drawCircle({size.width / 2, size.height / 2}, 18, {.color = Color::rgb(0x2563EB)});
                                     }}};
}

// Makes `change`, draws the frame, and draws over what the view showed the area it asked to repaint, as GDK
// does.
void repaintChange(ShownView& v, const std::function<void()>& change) {
  cairo_region_destroy(gdk_window_get_update_area(v.window));  // what the frame before left
  change();
  v.w.engine().drawFrame();
  cairo_region_t* damage = gdk_window_get_update_area(v.window);
  ASSERT_NE(damage, nullptr);
  drawDamagedLikeGdk(GTK_WIDGET(v.w.view), v.shown, damage);
  cairo_region_destroy(damage);
}

// A circle in a kept picture, grown and faded by its state; counts how often the circle is drawn.
class GrowingPiece final : public StatefulViewOf<int*> {
 public:
  void grow() {
    setState([&] { ++step_; });
  }
  Node build(BuildContext&) override {
    return Box{.opacity = 0.5 + 0.2 * step_, .child = Scale{.factor = 0.6 + 0.1 * step_, .child = keptCircle(props())}};
  }

 private:
  int step_ = 0;
};

TEST_F(GtkView, AKeptLayerThatGrowsAndFadesAsAWholeIsDrawnOnce) {
  int paints = 0;
  ShownView v(Box{.color = white, .child = Center{.child = view<GrowingPiece>(&paints)}});
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  GrowingPiece* piece = nullptr;
  Rect laidOut;
  visitTree(*w.engine().root(), [&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e)) {
      if (auto* g = dynamic_cast<GrowingPiece*>(&s->view())) {
        piece = g;
        laidOut = e.globalRect();
      }
    }
  });
  ASSERT_NE(piece, nullptr);
  const int drawn = paints;
  EXPECT_GE(drawn, 1);
  // Each frame changes the factor and the opacity only: its repaint copies the picture, and shows the same
  // as the whole view drawn anew (but for a step of rounding where the circle's edge is blended).
  for (int frame = 1; frame <= 2; ++frame) {
    SCOPED_TRACE(frame);
    repaintChange(v, [&] { piece->grow(); });
    support::drawWidget(GTK_WIDGET(w.view), v.fresh);
    EXPECT_LE(largestChannelDifference(v.shown, v.fresh), 1);
  }
  EXPECT_EQ(paints, drawn) << "drawn again while it only grew and faded";
  // The circle's middle, at 0.9 of its blue over the white.
  const std::uint32_t middle = pixelAt(v.shown, laidOut.center().x, laidOut.center().y);
  const int red = int(middle >> 16 & 0xFF), green = int(middle >> 8 & 0xFF), blue = int(middle & 0xFF);
  EXPECT_NEAR(red, 255 - 0.9 * (255 - 0x25), 2);
  EXPECT_NEAR(green, 255 - 0.9 * (255 - 0x63), 2);
  EXPECT_NEAR(blue, 255 - 0.9 * (255 - 0xEB), 2);
}

// A circle in a kept picture that its state moves to the right; counts how often the circle is drawn.
class SlidingPiece final : public StatefulViewOf<int*> {
 public:
  void moveBy(double pixels) {
    setState([&] { left_ += pixels; });
  }
  double left() const { return left_; }
  Node build(BuildContext&) override {
    return Align{.alignment = alignment::topLeft, .child = Box{.margin = {left_, 10.5, 0, 0}, .child = keptCircle(props())}};
  }

 private:
  double left_ = 12.25;
};

// A kept layer moved by whole pixels lies in its pixels as before: its picture is copied at the new place.
// Moved by a part of a pixel it lies otherwise in them, and is drawn again there.
TEST_F(GtkView, AKeptLayerMovedByWholePixelsIsCopiedAndMovedByAFractionDrawnAgain) {
  int paints = 0;
  ShownView v(Box{.color = white, .child = view<SlidingPiece>(&paints)});
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  SlidingPiece* piece = nullptr;
  visitTree(*w.engine().root(), [&](Element& e) {
    if (auto* s = dynamic_cast<StatefulElement*>(&e)) {
      if (auto* found = dynamic_cast<SlidingPiece*>(&s->view())) piece = found;
    }
  });
  ASSERT_NE(piece, nullptr);
  ASSERT_EQ(paints, 1);
  const std::uint32_t blue = 0xFF2563EB, whitePixel = 0xFFFFFFFF;
  struct Move {
    double by;
    int paintsAfter;
  };
  for (const Move move : {Move{60, 1}, Move{45, 1}, Move{60.5, 2}}) {
    SCOPED_TRACE(move.by);
    const double before = piece->left();
    repaintChange(v, [&] { piece->moveBy(move.by); });
    EXPECT_EQ(paints, move.paintsAfter);
    // The circle's middle at its new place, and none left at the old one.
    EXPECT_EQ(pixelAt(v.shown, piece->left() + 40, 30.5), blue);
    EXPECT_EQ(pixelAt(v.shown, before + 40, 30.5), whitePixel);
  }
}

// A mark like the splash's, a kept picture that grows and fades as a whole; wrapped, it lies in a box that
// holds nothing else, and the scale draws it into a picture of the box first.
class GrowingMark final : public StatefulView {
 public:
  void set(double factor, bool wrapped) {
    setState([&] {
      factor_ = factor;
      wrapped_ = wrapped;
    });
  }
  Node build(BuildContext&) override {
    Node mark = KeepPicture{.version = 1,
                            .child = Box{.padding = EdgeInsets::all(7),
                                         .child = Box{.width = 46, .height = 46, .color = white,
                                                      .border = {Color::rgb(0x7C3AED).withOpacity(0.35), 1},
                                                      .shadows = {{.color = Color::rgb(0x2563EB).withOpacity(0.2), .blur = 12}},
                                                      .circle = true,
                                                      .child = Center{.child = Text{.text = "Tv", .style = {.color = Color::rgb(0x2563EB)}}}}}};
    if (wrapped_) mark = Box{.child = std::move(mark)};
    return Align{.alignment = alignment::topLeft,
                 .child = Box{.margin = {20.25, 10.5, 0, 0},
                              .child = Box{.opacity = 0.8, .child = Scale{.factor = factor_, .child = std::move(mark)}}}};
  }

 private:
  double factor_ = 0.6;
  bool wrapped_ = false;
};

// A kept picture that is all a scale holds is painted scaled from the picture kept: it shows the same pixels
// as when the scale draws it into a picture of its own first, at each step of its growing, painted whole
// and in a repaint that cuts through it.
TEST_F(GtkView, AKeptPictureScaledAsAWholeShowsAsItDoesThroughAPictureOfTheScaledChild) {
  const Color background = Color::rgb(0xFAFBFC);
  ShownView v(Box{.color = background, .child = view<GrowingMark>()});
  ASSERT_NE(v.shown, nullptr);
  const std::vector<GrowingMark*> marks = viewsOf<GrowingMark>(v.w.engine());
  ASSERT_EQ(marks.size(), 1U);
  GtkWidget* widget = GTK_WIDGET(v.w.view);
  const int width = cairo_image_surface_get_width(v.shown), height = cairo_image_surface_get_height(v.shown);
  // What the mark shows painted whole, and in a repaint of a part of it, at a factor, wrapped or not.
  auto paintsAt = [&](double factor, bool wrapped) {
    marks.front()->set(factor, wrapped);
    v.w.engine().drawFrame();
    std::pair<cairo_surface_t*, cairo_surface_t*> shown{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                                                         cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)};
    support::drawWidget(widget, shown.first);
    const cairo_rectangle_int_t cut{44, 22, 19, 31};
    cairo_region_t* part = cairo_region_create_rectangle(&cut);
    drawDamagedLikeGdk(widget, shown.second, part);
    cairo_region_destroy(part);
    return shown;
  };
  for (const double factor : {0.6, 0.67, 0.81, 0.93, 1.2}) {
    SCOPED_TRACE(factor);
    const auto kept = paintsAt(factor, false);
    const auto through = paintsAt(factor, true);
    EXPECT_NE(pixelAt(kept.first, 20.25 + 30, 10.5 + 30), pixelAt(kept.first, 2, 2)) << "the mark shows";
    EXPECT_NE(pixelAt(kept.second, 50, 30), 0U) << "the repaint shows the mark";
    EXPECT_TRUE(samePixels(kept.first, through.first)) << "painted whole";
    EXPECT_TRUE(samePixels(kept.second, through.second)) << "a part repainted";
    for (cairo_surface_t* surface : {kept.first, kept.second, through.first, through.second}) cairo_surface_destroy(surface);
  }
}

// A view stepped from outside; it notes the step it was last built with.
class Stepped final : public StatefulView {
 public:
  int step = 0;
  int built = -1;
  void next() {
    setState([&] { ++step; });
  }
  Node build(BuildContext&) override {
    built = step;
    return Box{.color = step % 2 ? Color::rgb(0xFDE68A) : Color::rgb(0xDBEAFE)};
  }
};

// A frame callback runs at the start of each frame the display draws, and what it changes is built and
// painted in that same frame (not in a frame after it, nor from an idle source made and removed again on
// each frame); callbacks stop once removed, also from inside one.
TEST_F(GtkView, FrameCallbacksRunAsEachFrameStartsAndWhatTheyChangeIsPaintedInThatFrame) {
  ShownView v(view<Stepped>());
  ASSERT_NE(v.shown, nullptr);
  auto& w = v.w;
  const std::vector<Stepped*> views = viewsOf<Stepped>(w.engine());
  ASSERT_EQ(views.size(), 1U);
  Stepped* stepped = views.front();
  auto* clock = dynamic_cast<FrameClock*>(&w.engine().backend());
  ASSERT_NE(clock, nullptr);
  GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(w.view));
  ASSERT_NE(frames, nullptr);

  // Per frame (the frame clock's counter): the step the callback made, and the step the painted tree was
  // built with.
  std::map<gint64, int> steppedIn, paintedIn;
  struct Painted {
    GdkFrameClock* frames;
    Stepped* stepped;
    std::map<gint64, int>* paintedIn;
  } painted{frames, stepped, &paintedIn};
  const gulong draw = g_signal_connect_after(w.view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
    auto* p = static_cast<Painted*>(data);
    (*p->paintedIn)[gdk_frame_clock_get_frame_counter(p->frames)] = p->stepped->built;
    return FALSE;
  }), &painted);
  int calls = 0, otherCalls = 0, idles = 0;
  int other = -1;
  // The backend's frame idle is an idle source with the backend as its data.
  void* backend = dynamic_cast<void*>(&w.engine().backend());
  const int id = clock->addFrameCallback([&] {
    ++calls;
    stepped->next();
    steppedIn[gdk_frame_clock_get_frame_counter(frames)] = stepped->step;
    if (g_main_context_find_source_by_funcs_user_data(nullptr, &g_idle_funcs, backend)) ++idles;
  });
  // A second callback that removes itself on its third frame.
  other = clock->addFrameCallback([&] {
    if (++otherCalls == 3) clock->removeFrameCallback(other);
  });
  ASSERT_TRUE(testsupport::waitOnLoop([&] { return calls >= 8 && paintedIn.size() >= 8; }));
  clock->removeFrameCallback(id);
  g_signal_handler_disconnect(w.view, draw);
  EXPECT_EQ(otherCalls, 3);
  EXPECT_EQ(idles, 0);

  int checked = 0;
  for (const auto& [frame, step] : steppedIn) {
    const auto found = paintedIn.find(frame);
    if (found == paintedIn.end()) continue;  // a frame with nothing to paint (none is expected, but GDK decides)
    EXPECT_EQ(found->second, step) << "frame " << frame << " painted the tree of an earlier step";
    ++checked;
  }
  EXPECT_GE(checked, 6);
  // Removed, it is not called again, while the window goes on drawing what else changes.
  const int callsWhenRemoved = calls;
  EXPECT_TRUE(w.drawnAgain());
  EXPECT_TRUE(w.drawnAgain());
  EXPECT_EQ(calls, callsWhenRemoved);
}

}  // namespace

#pragma once
// The GTK 3 renderer: pango text, GtkEntry / GtkTextView for text entry, gdk-pixbuf images and cairo
// painting, for one engine view (a GtkContainer that hosts the native entries).

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtk/cairo_painter.hpp"
#include "ui/backend.hpp"
#include "ui/engine.hpp"
#include "ui/frame_clock.hpp"
#include "ui/kept_picture.hpp"

namespace engine::gtk {

class GtkBackend final : public ui::Backend, public ui::PictureStore, public ui::FrameClock {
 public:
  explicit GtkBackend(GtkWidget* container);
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  void setEngine(ui::Engine* engine) { engine_ = engine; }
  // Called after each frame (the view emits "first-frame" from it).
  void setFrameListener(std::function<void()> listener) { frameListener_ = std::move(listener); }

  ui::TextLayout layoutText(const ui::ParagraphRequest& request, double maxWidth) override;
  std::unique_ptr<ui::NativeEntry> createEntry() override;
  std::unique_ptr<ui::NativeText> createSelectableText() override;
  ui::ImageData loadImageFile(const std::string& path) override;
  ui::ImageData loadImageBytes(const std::vector<std::uint8_t>& bytes) override;
  std::shared_ptr<ui::ImageDecoder> imageDecoder() override;
  double deviceScale() const override;
  void requestFrame() override;
  void requestPaint() override;
  void requestPaintArea(const ui::Rect& area) override;
  void setAnimating(bool active) override;
  void themeChanged(bool dark) override;
  void forgetKept(const void* owner) override;
  // Called from GTK's frame clock, at the start of each frame it draws (its update phase).
  int addFrameCallback(std::function<void()> callback) override;
  void removeFrameCallback(int id) override;

  // A picture kept for a still layer (ui::KeepPicture): its version, and where on the target it lies in
  // device pixels.
  struct Kept {
    std::uint64_t version = 0;
    double left = 0, top = 0;
    int width = 0, height = 0;
    // Where the layer's corner lay inside the picture's first pixel when it was drawn: a layer moved by
    // whole pixels lies the same way in its pixels, and its picture is copied at the new place.
    double phaseX = 0, phaseY = 0;
    cairo_surface_t* surface = nullptr;
  };

  // Runs a due frame now (size changes draw at once instead of waiting for the idle).
  void frameNow();
  void paint(cairo_t* cr);

  // The native child widgets, for the container's forall.
  const std::vector<GtkWidget*>& children() const { return children_; }
  void addChild(GtkWidget* child);
  void removeChild(GtkWidget* child);
  GtkWidget* container() const { return container_; }
  // The CSS class of an entry's text style and the provider of its rules, made once per distinct style and
  // shared. The provider is added to each entry of that style alone: a rule added to the screen's styles
  // would have every widget of the window looked up again.
  struct EntryStyle {
    std::string className;
    GtkCssProvider* provider = nullptr;  // the backend's
  };
  EntryStyle entryStyle(const ui::EntryConfig& config);
  // The character an obscured entry in this text style shows for each of its characters, found once per
  // font as the toolkit finds it (which it does again at every change of an entry's style).
  gunichar invisibleChar(const ui::TextStyle& style);

 private:
  ui::TextLayout newLayout(const ui::ParagraphRequest& request, double maxWidth);
  static int frameIdle(void* self);
  static int tick(GtkWidget*, GdkFrameClock*, void* self);
  // Follows GTK's frame clock while an element animates or a frame callback is held.
  void followFrameClock();
  void runFrameCallbacks();

  GtkWidget* container_;
  ui::Engine* engine_ = nullptr;
  std::map<const void*, Kept> kept_;
  SweepPictures sweeps_;
  // The paragraphs laid out last, newest at the back.
  struct LaidOut {
    ui::ParagraphRequest request;
    double maxWidth = 0;
    ui::TextLayout layout;
  };
  std::deque<LaidOut> laidOut_;
  PangoContext* pango_ = nullptr;
  bool textOptionsSet_ = false;  // the context took the window's font options
  std::vector<GtkWidget*> children_;
  unsigned idle_ = 0;
  cairo_region_t* frameAreas_ = nullptr;  // while a frame is drawn, the areas it asked to repaint
  unsigned tick_ = 0;
  bool animating_ = false;
  // The frame callbacks by id; one removed while they run is emptied, and erased after the run.
  std::vector<std::pair<int, std::function<void()>>> frameCallbacks_;
  int nextFrameCallback_ = 0;
  bool runningFrameCallbacks_ = false;
  // While a tick runs the frame callbacks, a frame asked for is noted and drawn by the tick.
  bool holdingFrame_ = false;
  bool frameAskedInTick_ = false;
  std::function<void()> frameListener_;
  GtkCssProvider* css_ = nullptr;
  std::vector<std::pair<std::string, EntryStyle>> entryStyles_;  // by rule text
  std::map<std::pair<std::string, int>, gunichar> invisibleChars_;  // by font family and weight
};

// Starts reading the system's font configuration on a thread of its own, and adding the fonts under
// `bundledFontsDir` to it (none when empty), so that the few milliseconds it takes pass while the toolkit
// starts and the window is made. Called once, before any font is used; the first use of fonts
// (registerBundledFonts) waits for it.
void beginLoadingFontConfiguration(std::string bundledFontsDir = {});

// Adds the fonts under `fontsDir` to the process's font configuration. Returns false when none could be
// added (the program then falls back to the system's fonts).
bool registerBundledFonts(const std::string& fontsDir);

}  // namespace engine::gtk

/*
 * Turns a document's face name, size and style into Pango objects that measure in points.
 * createFontDescription maps the name through resolveFace, and createDocumentContext supplies the
 * context to lay text out in. The contexts of one thread share a font map, and the maps of all
 * threads share one fontconfig configuration, built on first use from the system's fonts plus the
 * folder fontDirectory finds.
 */
#include "docs/fonts.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "async/log.hpp"

namespace docs {
namespace {

std::string lowerCase(std::string_view text) {
  std::string result(text);
  // The parameter is an unsigned char because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

FcConfig* documentFontConfig() {
  // The static initialiser runs once even when several threads arrive together, so the folder is
  // added, or its absence logged, a single time.
  static FcConfig* config = [] {
    FcConfig* loaded = FcInitLoadConfigAndFonts();
    const std::string folder = fontDirectory();
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
      if (!FcConfigAppFontAddDir(loaded, reinterpret_cast<const FcChar8*>(folder.c_str())))
        async::logWarning("Could not load the document fonts from {}", folder);
    } else {
      async::logWarning("The document fonts folder {} is missing; using the system's fonts", folder);
    }
    return loaded;
  }();
  return config;
}

// Pango font maps are not thread-safe, so every thread that builds documents keeps its own.
struct ThreadFontMap {
  PangoFontMap* map = nullptr;
  ~ThreadFontMap() {
    if (map) g_object_unref(map);
  }
  PangoFontMap* get() {
    if (!map) {
      map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), documentFontConfig());
    }
    return map;
  }
};

}  // namespace

ResolvedFace resolveFace(std::string_view name) {
  std::string key = lowerCase(name);
  ResolvedFace face;
  auto strip = [&](std::string_view suffix) {
    // The suffix must be shorter than the key, so a name that is only "-bold" stays whole instead
    // of becoming empty, which would select the sans face.
    if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
      key.resize(key.size() - suffix.size());
      return true;
    }
    return false;
  };
  if (strip("-bolditalic") || strip("-boldoblique")) {
    face.bold = face.italic = true;
  } else if (strip("-bold")) {
    face.bold = true;
  } else if (strip("-italic") || strip("-oblique")) {
    face.italic = true;
  } else {
    // The regular form has a suffix too: "Times-Roman" becomes "times" and matches below with no
    // flag set.
    strip("-roman");
  }
  if (key == "helvetica" || key == "arial" || key.empty() || key == "sans" || key == "sans-serif") {
    face.family = "Liberation Sans";
  } else if (key == "times" || key == "times new roman" || key == "serif") {
    face.family = "Liberation Serif";
  } else if (key == "courier" || key == "courier new" || key == "monospace" || key == "mono") {
    face.family = "Liberation Mono";
  } else if (key == "inter") {
    face.family = "Inter";
  } else {
    face.family = std::string(name);
  }
  return face;
}

std::string fontDirectory() {
  Dl_info info{};
  // dladdr reports the binary that contains this very function. Two levels up from it is the base:
  // /opt/app/lib/libdocs.so leads to /opt/app/data/fonts. On failure the path is empty, which
  // documentFontConfig treats as a missing folder.
  if (dladdr(reinterpret_cast<void*>(&fontDirectory), &info) == 0 || !info.dli_fname) return {};
  std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
  return (library.parent_path().parent_path() / "data" / "fonts").string();
}

PangoContext* createDocumentContext() {
  thread_local ThreadFontMap fontMap;
  PangoContext* context = pango_font_map_create_context(fontMap.get());
  pango_cairo_context_set_resolution(context, 72);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // Keeps fractional glyph positions; rounding each to a whole unit, here a full point, would
  // visibly shift text and change line widths.
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

PangoFontDescription* createFontDescription(std::string_view faceName, double size, bool bold, bool italic) {
  const ResolvedFace face = resolveFace(faceName);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, face.family.c_str());
  // Pango counts in 1/1024 units, so size 12 is passed as 12288.
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_font_description_set_weight(description, bold || face.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, italic || face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

}  // namespace docs

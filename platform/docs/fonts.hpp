#pragma once
// The faces documents are set in. Documents name the standard faces (Helvetica, Times-Roman, Courier and
// their bold and italic forms) or Inter; they are drawn with the bundled Liberation faces, which share the
// standard faces' metrics, so a line measures as it would in those faces.

#include <string>
#include <string_view>

using PangoContext = struct _PangoContext;
using PangoFontDescription = struct _PangoFontDescription;

namespace docs {

struct ResolvedFace {
  std::string family;  // the family actually drawn, e.g. "Liberation Sans"
  bool bold = false;
  bool italic = false;
};

// "Helvetica-Bold" → Liberation Sans bold; "times" → Liberation Serif; unknown names stay as given
// (fontconfig then picks its nearest family).
ResolvedFace resolveFace(std::string_view name);

// The folder the bundled faces are loaded from: data/fonts beside the program's lib folder.
std::string fontDirectory();

// A new pango context on this thread's document font map, measuring in points (72 per inch) without
// hinting, as the PDF surface draws. The caller owns the reference (g_object_unref).
PangoContext* createDocumentContext();

// A font description for a face name, a size in points and the weight and slant asked for on top of the
// face's own. The caller frees it (pango_font_description_free).
PangoFontDescription* createFontDescription(std::string_view face, double size, bool bold, bool italic);

}  // namespace docs

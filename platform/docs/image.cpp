/*
 * Decodes image bytes into a cairo surface for drawing, or re-encodes them as a smaller JPEG. Both
 * routes go through loadPixbuf, which refuses pictures above a pixel limit, first from the header
 * and then from the loader's own size signal. ImageData::decode converts the pixels to cairo's
 * format and keeps a JPEG's original bytes with the surface, while scaledJpeg turns, shrinks and
 * flattens the picture before saving it. Unreadable or oversized input ends in a DocumentError,
 * and small guard structs release the GLib objects on every exit.
 */
#include "docs/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include <cairo.h>
#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "docs/error.hpp"

namespace docs {

struct ImageData::State {
  cairo_surface_t* surface = nullptr;
  // Must stay unchanged while the surface lives, since the surface points into it. The destructor
  // body drops the surface before this member is destroyed.
  std::string jpeg;  // the original bytes of a JPEG, attached to the surface as its source
  ~State() {
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

struct LoaderGuard {
  GdkPixbufLoader* loader;
  ~LoaderGuard() {
    // A loader has to be closed before its last reference goes; closing one that loadPixbuf has
    // already closed does nothing.
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
  }
};

struct SizeCheck {
  long long maxPixels;
  bool tooLarge = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  // Widened before multiplying: 65536 by 65536 is 4294967296, which does not fit an int.
  if (static_cast<long long>(width) * height > check->maxPixels) {
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);  // keeps the decoder from allocating the full picture
  }
}

bool isJpeg(std::string_view bytes) {
  return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// Reads count bytes, most significant first: 0x01 0x02 gives 258. The caller makes sure that at +
// count stays within the bytes.
uint32_t bigEndian(std::string_view bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The picture's size from its header, before a decoder allocates anything: PNG and JPEG; other formats
// are checked by the loader's size-prepared signal.
std::optional<std::pair<long long, long long>> headerSize(std::string_view bytes) {
  static constexpr std::string_view pngSignature{"\x89PNG\r\n\x1a\n", 8};
  // The width sits at bytes 16 to 19 and the height at 20 to 23, hence the minimum of 24 bytes.
  if (bytes.size() >= 24 && bytes.substr(0, 8) == pngSignature) return std::pair{bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4)};
  if (!isJpeg(bytes)) return std::nullopt;
  size_t at = 2;
  while (at + 9 < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
    const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
    // A marker may be preceded by extra 0xFF fill bytes; stepping one byte lets the last of them
    // serve as the marker's prefix.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // Start-of-frame markers hold the dimensions. C4, C8 and CC lie in the same range but are not
    // frame headers.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // A JPEG frame stores the height before the width, so the offsets are swapped to return width
    // first.
    if (frame) return std::pair{bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2)};
    // These markers stand alone with no length field; reading one would take unrelated bytes for a
    // length and lose the place.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: FF E0 00 10 advances by 2 + 16 = 18.
    at += 2 + bigEndian(bytes, at + 2, 2);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The decoded picture, owned by the caller; fails with a readable message.
GdkPixbuf* loadPixbuf(std::string_view bytes, long long maxPixels) {
  if (bytes.empty()) throw DocumentError("The image is empty");
  if (auto size = headerSize(bytes); size && size->first * size->second > maxPixels)
    throw DocumentError(fmt::format("The image is too large (more than {} pixels)", maxPixels));
  LoaderGuard guard{gdk_pixbuf_loader_new()};
  SizeCheck check{maxPixels};
  g_signal_connect(guard.loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
  GError* error = nullptr;
  bool ok = true;
  constexpr size_t chunk = 64 * 1024;
  // Feeding 64 KiB at a time lets the loop stop soon after the size signal sets tooLarge, rather
  // than pushing all the data through the decoder.
  for (size_t at = 0; ok && !check.tooLarge && at < bytes.size(); at += chunk) {
    const size_t count = std::min(chunk, bytes.size() - at);
    ok = gdk_pixbuf_loader_write(guard.loader, reinterpret_cast<const guchar*>(bytes.data() + at), count, &error);
  }
  // Closing tells the loader that the data has ended, so a truncated picture can still fail here.
  if (ok && !check.tooLarge) ok = gdk_pixbuf_loader_close(guard.loader, &error);
  // Tested before ok, so that an oversized picture is reported as such even if the decoder also
  // failed.
  if (check.tooLarge) {
    if (error) g_error_free(error);
    throw DocumentError(fmt::format("The image is too large (more than {} pixels)", maxPixels));
  }
  if (!ok) {
    std::string reason = error ? error->message : "unknown format";
    if (error) g_error_free(error);
    throw DocumentError(fmt::format("The image could not be read: {}", reason));
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(guard.loader);
  if (!pixbuf) throw DocumentError("The image could not be read: no picture in the data");
  // The loader owns the pixbuf, and guard releases the loader on return; the extra reference keeps
  // the picture alive for the caller.
  return GDK_PIXBUF(g_object_ref(pixbuf));
}

struct PixbufRef {
  GdkPixbuf* pixbuf;
  ~PixbufRef() {
    if (pixbuf) g_object_unref(pixbuf);
  }
};

}  // namespace

ImageData ImageData::decode(std::string_view bytes, long long maxPixels) {
  const PixbufRef held{loadPixbuf(bytes, maxPixels)};
  GdkPixbuf* pixbuf = held.pixbuf;

  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);

  auto state = std::make_shared<State>();
  state->surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(state->surface) != CAIRO_STATUS_SUCCESS)
    throw DocumentError("Out of memory while reading the image");
  cairo_surface_flush(state->surface);
  unsigned char* target = cairo_image_surface_get_data(state->surface);
  const int targetStride = cairo_image_surface_get_stride(state->surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by stride, not width times channels, because either side may pad its rows.
    const guchar* in = source + static_cast<size_t>(y) * sourceStride;
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
    for (int x = 0; x < width; ++x, in += channels) {
      uint32_t a = alpha ? in[3] : 255;
      // For example, red 200 at alpha 128 is stored as 200 * 128 / 255 = 100. Opaque pictures use
      // 255, which leaves the colours unchanged.
      uint32_t r = in[0] * a / 255, g = in[1] * a / 255, b = in[2] * a / 255;  // cairo wants premultiplied
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Tells cairo that the pixels were written directly, so it drops anything it had cached for the
  // surface.
  cairo_surface_mark_dirty(state->surface);
  if (isJpeg(bytes)) {
    // The copy is made inside the shared state, so its address holds when state_ takes over the
    // pointer. With the original attached, a PDF surface can embed the JPEG itself instead of
    // recompressing the pixels.
    state->jpeg.assign(bytes);
    cairo_surface_set_mime_data(state->surface, CAIRO_MIME_TYPE_JPEG,
                                reinterpret_cast<const unsigned char*>(state->jpeg.data()), state->jpeg.size(),
                                nullptr, nullptr);
  }
  ImageData image;
  image.state_ = std::move(state);
  return image;
}

std::string scaledJpeg(std::string_view bytes, const JpegScaling& scaling, long long maxPixels) {
  const PixbufRef loaded{loadPixbuf(bytes, maxPixels)};
  // A camera's portrait photo is stored sideways with a note of how to turn it.
  const PixbufRef source{gdk_pixbuf_apply_embedded_orientation(loaded.pixbuf)};
  if (!source.pixbuf) throw DocumentError("Out of memory while turning the image");
  const int width = gdk_pixbuf_get_width(source.pixbuf);
  const int height = gdk_pixbuf_get_height(source.pixbuf);
  // The smaller ratio wins, so both limits hold and the proportions stay: 4000 by 3000 within 1000
  // by 1000 gives 0.25 and 1000 by 750. A limit of zero or less does not apply, and a picture is
  // never enlarged.
  double factor = 1.0;
  if (scaling.maxWidth > 0 && width > scaling.maxWidth) factor = std::min(factor, double(scaling.maxWidth) / width);
  if (scaling.maxHeight > 0 && height > scaling.maxHeight)
    factor = std::min(factor, double(scaling.maxHeight) / height);
  // At least one pixel remains: a height of 2 scaled by 0.2 would otherwise round to 0.
  const int targetWidth = factor < 1.0 ? std::max(1, static_cast<int>(std::lround(width * factor))) : width;
  const int targetHeight = factor < 1.0 ? std::max(1, static_cast<int>(std::lround(height * factor))) : height;
  // JPEG has no transparency: transparent parts become white.
  const PixbufRef flat{gdk_pixbuf_get_has_alpha(source.pixbuf)
                           ? gdk_pixbuf_composite_color_simple(source.pixbuf, targetWidth, targetHeight,
                                                               GDK_INTERP_BILINEAR, 255, 64, 0xFFFFFFu, 0xFFFFFFu)
                           : gdk_pixbuf_scale_simple(source.pixbuf, targetWidth, targetHeight, GDK_INTERP_BILINEAR)};
  if (!flat.pixbuf) throw DocumentError("Out of memory while scaling the image");
  const std::string level = std::to_string(std::clamp(scaling.quality, 1, 100));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(flat.pixbuf, &buffer, &size, "jpeg", &error, "quality", level.c_str(), nullptr)) {
    std::string reason = error ? error->message : "unknown failure";
    if (error) g_error_free(error);
    throw DocumentError(fmt::format("The image could not be saved as JPEG: {}", reason));
  }
  // The encoder's buffer belongs to GLib, so the bytes are copied out before g_free.
  std::string jpeg(buffer, size);
  g_free(buffer);
  return jpeg;
}

int ImageData::width() const { return state_ ? cairo_image_surface_get_width(state_->surface) : 0; }
int ImageData::height() const { return state_ ? cairo_image_surface_get_height(state_->surface) : 0; }
// The surface is lent without a new reference; an ImageData with no picture gives null, and 0 for
// its width and height.
cairo_surface_t* ImageData::surface() const { return state_ ? state_->surface : nullptr; }

}  // namespace docs

/*
 * Draws an SVG document with librsvg onto a cairo surface and writes it to a stream as PDF or PNG.
 * render_figure parses the document and finds its size; write_pdf lets cairo stream its output
 * through sink_write, while write_png collects the encoded image in memory, so that
 * with_resolution can put in a chunk before anything is written. Failures come back as false with
 * errno set. Success means that the stream took the bytes: nothing here flushes it.
 */
#include "driver/output/figure_render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace admixsweep {

namespace {

// Where cairo's output goes: a stream (PDF) or memory (PNG, which gains its
// pHYs chunk before it is written).
struct Sink {
    std::FILE* out = nullptr;
    // When set, it takes the bytes and out is left unused; the vector belongs to the caller.
    std::vector<unsigned char>* bytes = nullptr;
    int error = 0;  // errno of the first failed write
};

cairo_status_t sink_write(void* closure, const unsigned char* data, unsigned int length) {
    Sink& sink = *static_cast<Sink*>(closure);
    if (sink.bytes != nullptr) {
        sink.bytes->insert(sink.bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    }
    if (std::fwrite(data, 1, length, sink.out) != length) {
        // Kept here because cairo only hands back a status, and errno may change before write_pdf
        // gets to report it.
        if (sink.error == 0) sink.error = errno != 0 ? errno : EIO;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

std::uint32_t crc32(const unsigned char* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// PNG numbers are big-endian, so the top byte goes first: 9 becomes 0, 0, 0, 9.
void put32(std::vector<unsigned char>& v, std::uint32_t x) {
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(static_cast<unsigned char>(x >> shift));
}

// `png` with a pHYs chunk of `dpi` after its IHDR chunk (signature 8 bytes,
// IHDR 25), as the PNG standard places it.
std::vector<unsigned char> with_resolution(const std::vector<unsigned char>& png, double dpi) {
    constexpr std::size_t kAfterHeader = 8 + 25;
    if (png.size() < kAfterHeader) return png;
    // pHYs counts pixels per metre: 300 / 0.0254 rounds to 11811.
    const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    std::vector<unsigned char> chunk = {'p', 'H', 'Y', 's'};
    put32(chunk, per_metre);
    put32(chunk, per_metre);
    chunk.push_back(1);  // the unit is the metre
    std::vector<unsigned char> out(png.begin(), png.begin() + kAfterHeader);
    // The length counts the 9 data bytes alone (4 + 4 + 1), but the CRC covers the type as well,
    // which is why chunk starts with the type.
    put32(out, 9);
    out.insert(out.end(), chunk.begin(), chunk.end());
    put32(out, crc32(chunk.data(), chunk.size()));
    out.insert(out.end(), png.begin() + kAfterHeader, png.end());
    return out;
}

bool draw(RsvgHandle* handle, cairo_surface_t* surface, double width, double height, bool white) {
    cairo_t* cr = cairo_create(surface);
    if (white) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    const RsvgRectangle viewport = {0, 0, width, height};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error) != FALSE;
    if (error != nullptr) g_error_free(error);
    // cairo keeps an error in the context, so one check after drawing covers the earlier calls
    // too.
    const bool ok = drawn && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    return ok;
}

bool write_pdf(std::FILE* out, RsvgHandle* handle, double width_in, double height_in,
               const FigureMetadata& metadata) {
    Sink sink;
    sink.out = out;
    // A PDF surface is measured in points, 72 to the inch.
    const double w = width_in * 72, h = height_in * 72;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(sink_write, &sink, w, h);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, metadata.title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, metadata.creator.c_str());
    if (!metadata.date.empty()) {
        const std::string when = metadata.date + "T00:00:00Z";
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, when.c_str());
    }
    bool ok = draw(handle, surface, w, h, false);
    // Finishing writes the rest of the PDF through sink, so the status is read after it, and sink
    // has to live until then.
    cairo_surface_finish(surface);
    ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // Set after the surface is destroyed, so that the clean-up cannot overwrite it.
    if (!ok) errno = sink.error != 0 ? sink.error : EIO;
    return ok;
}

bool write_png(std::FILE* out, RsvgHandle* handle, double width_in, double height_in) {
    const double w = std::ceil(width_in * kPngDpi), h = std::ceil(height_in * kPngDpi);
    // Checked as doubles before the casts to int. The total matters as well as the sides: 40 by 30
    // inches is 12000 by 9000, 1.08e8 pixels, and is refused.
    if (w > kMaxPngSide || h > kMaxPngSide || w * h > kMaxPngPixels) {
        errno = EFBIG;
        return false;
    }
    // RGB24 has no transparency and a new surface starts out black, hence the white ground that
    // draw lays first.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
    bool ok =
        cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && draw(handle, surface, w, h, true);
    std::vector<unsigned char> png;
    Sink sink;
    sink.bytes = &png;
    ok =
        ok && cairo_surface_write_to_png_stream(surface, sink_write, &sink) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) {
        errno = ENOMEM;
        return false;
    }
    const std::vector<unsigned char> bytes = with_resolution(png, kPngDpi);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

}  // namespace

bool render_figure(std::FILE* out, const std::string& svg, FigureFormat format,
                   const FigureMetadata& metadata) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (handle == nullptr) {
        if (error != nullptr) g_error_free(error);
        errno = EINVAL;
        return false;
    }
    // Inches in the document become 96 of its pixels, as in CSS.
    rsvg_handle_set_dpi(handle, kUnitsPerInch);
    double width = 0, height = 0;
    bool ok = rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) != FALSE &&
              width > 0 && height > 0;
    if (!ok) {
        errno = EINVAL;
    } else if (format == FigureFormat::pdf) {
        // The size goes back to inches, from which each writer takes its own unit: 480 pixels are
        // 5 inches, so 360 points in a PDF or 1500 pixels in a PNG.
        ok = write_pdf(out, handle, width / kUnitsPerInch, height / kUnitsPerInch, metadata);
    } else {
        ok = write_png(out, handle, width / kUnitsPerInch, height / kUnitsPerInch);
    }
    g_object_unref(handle);
    return ok;
}

}  // namespace admixsweep

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which finds the font for librsvg, keeps what it has read for
// the life of the process; LeakSanitizer would report that as leaked in every
// run that draws a PDF or PNG.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

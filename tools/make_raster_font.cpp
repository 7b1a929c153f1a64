// Makes a raster font, the glyph atlas the renderers write text with, from a
// TrueType font: "<base>.zml" (the description) and "<base>_00.tga" (its one
// page, a square 32-bit run-length encoded TGA: white, the glyph's coverage
// in alpha). It holds
// the printable ASCII characters 32..126.
//
// Glyph values are in page units (texels / page size), as the renderers read
// them: U, V, W, H the glyph's cell in the page and its size on screen at
// text size 1, OffsetU its left bearing, Step its advance. Every cell is one
// line high (OffsetV 0) and holds clear texels beside its glyph, so that the
// quad of a thin glyph ("i", "l") still covers a pixel centre when the page
// is drawn much smaller than it is; cells stand apart by a gap of clear
// texels, so that filtered and mipmapped samples never reach a neighbour.
// Height is the line height, BaseLine the ascent.
//
// The player's profiler font (app/data/fonts/arial*) is made with it from
// Liberation Sans (Debian's fonts-liberation2), and committed:
//
//     tools/make_raster_font.sh
//
// or by hand, built against FreeType (pkg-config freetype2):
//
//     make_raster_font <font.ttf> <output base> [pixel size] [page size]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int FirstCharacter = 32;
constexpr int LastCharacter = 126;
// Clear texels between two cells and around the page's edge.
constexpr int Gap = 2;
// Clear texels in a cell left and right of its glyph.
constexpr int Margin = 3;

struct Glyph {
    int id = 0;
    int x = 0, y = 0;     // cell in the page, texels
    int width = 0;        // cell width, texels
    int bearing = 0;      // left bearing of the cell, pixels
    double advance = 0.0; // pixels
};

// Writes path whole: under "<path>.part", renamed when complete.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(part.c_str());
        return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

// Run-length encoded 32-bit top-first TGA of a white page with the given
// alpha: mostly clear, it packs well.
std::string PageTga(const std::vector<unsigned char>& alpha, int size) {
    std::string bytes(18, '\0');
    bytes[2] = 10;
    bytes[12] = char(size & 0xff);
    bytes[13] = char(size >> 8);
    bytes[14] = char(size & 0xff);
    bytes[15] = char(size >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // eight alpha bits, rows top first
    auto pixel = [&bytes](unsigned char a) { bytes += {'\xff', '\xff', '\xff', char(a)}; };
    // Packets of at most 128 pixels, never across a row.
    for (size_t row = 0; row < size_t(size); ++row) {
        const unsigned char* line = alpha.data() + row * size_t(size);
        size_t at = 0;
        while (at < size_t(size)) {
            size_t run = 1;
            while (at + run < size_t(size) && run < 128 && line[at + run] == line[at])
                ++run;
            if (run > 1) {
                bytes += char(0x80 | (run - 1));
                pixel(line[at]);
                at += run;
                continue;
            }
            size_t raw = 1;
            while (at + raw < size_t(size) && raw < 128 &&
                   !(at + raw + 1 < size_t(size) && line[at + raw] == line[at + raw + 1]))
                ++raw;
            bytes += char(raw - 1);
            for (size_t i = 0; i < raw; ++i)
                pixel(line[at + i]);
            at += raw;
        }
    }
    return bytes;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s <font.ttf> <output base> [pixel size, 24] [page size, 256]\n",
                     argv[0]);
        return 1;
    }
    const std::string fontPath = argv[1], base = argv[2];
    const int pixelSize = argc > 3 ? std::atoi(argv[3]) : 24;
    const int pageSize = argc > 4 ? std::atoi(argv[4]) : 256;
    if (pixelSize < 4 || pixelSize > 256 || pageSize < 16 || pageSize > 4096) {
        std::fprintf(stderr, "pixel size 4..256 and page size 16..4096, please\n");
        return 1;
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        std::fprintf(stderr, "cannot open font '%s'\n", fontPath.c_str());
        return 1;
    }
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) {
        std::fprintf(stderr, "font '%s' has no size %d\n", fontPath.c_str(), pixelSize);
        return 1;
    }
    // Metrics are 26.6 fixed point.
    const int ascent = int(std::ceil(double(face->size->metrics.ascender) / 64.0));
    const int descent = int(std::ceil(-double(face->size->metrics.descender) / 64.0));
    const int lineHeight = ascent + descent;

    std::vector<unsigned char> page(size_t(pageSize) * size_t(pageSize), 0);
    std::vector<Glyph> glyphs;
    int penX = Gap, penY = Gap;
    for (int id = FirstCharacter; id <= LastCharacter; ++id) {
        if (FT_Load_Char(face, FT_ULong(id), FT_LOAD_RENDER)) {
            std::fprintf(stderr, "no glyph for character %d\n", id);
            return 1;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph glyph;
        glyph.id = id;
        glyph.advance = double(slot->advance.x) / 64.0;
        glyph.bearing = slot->bitmap_left - Margin;
        glyph.width = int(bitmap.width) + 2 * Margin;
        if (penX + glyph.width + Gap > pageSize) {
            penX = Gap;
            penY += lineHeight + Gap;
        }
        if (penY + lineHeight + Gap > pageSize) {
            std::fprintf(stderr, "the glyphs of size %d do not fit a page of %d\n", pixelSize, pageSize);
            return 1;
        }
        glyph.x = penX;
        glyph.y = penY;
        // The bitmap's top stands bitmap_top above the baseline, which is
        // ascent below the cell's top; rows outside the line are cut.
        const int top = ascent - slot->bitmap_top;
        for (int row = 0; row < int(bitmap.rows); ++row) {
            const int y = top + row;
            if (y < 0 || y >= lineHeight) continue;
            for (int column = 0; column < int(bitmap.width); ++column)
                page[size_t(penY + y) * size_t(pageSize) + size_t(penX + Margin + column)] =
                    bitmap.buffer[row * bitmap.pitch + column];
        }
        penX += glyph.width + Gap;
        glyphs.push_back(glyph);
    }

    const double unit = 1.0 / double(pageSize);
    std::string description = "<ZML=1.0>\n<Font=\n  <Common=<Height=" + Number(lineHeight * unit) +
                              "><BaseLine=" + Number(ascent * unit) + "><PageCount=1>>\n";
    for (const Glyph& glyph : glyphs) {
        description += "  <Char=<Id=" + std::to_string(glyph.id) + "><U=" + Number(glyph.x * unit) +
                       "><V=" + Number(glyph.y * unit) + "><W=" + Number(glyph.width * unit) +
                       "><H=" + Number(lineHeight * unit) + "><OffsetU=" + Number(glyph.bearing * unit) +
                       "><OffsetV=" + Number(0.0) + "><Step=" + Number(glyph.advance * unit) + "><Page=0>>\n";
    }
    description += ">\n";

    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!WriteWhole(base + ".zml", description) || !WriteWhole(base + "_00.tga", PageTga(page, pageSize))) {
        std::fprintf(stderr, "cannot write '%s.zml' or its page\n", base.c_str());
        return 1;
    }
    std::printf("%s.zml: %zu glyphs, line %d px, page %d px\n", base.c_str(), glyphs.size(), lineHeight,
                pageSize);
    return 0;
}

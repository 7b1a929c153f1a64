/*
 * Tests a TGA decoder and encoder using small TGA files built in memory byte by byte. TgaHeader
 * holds header fields with defaults for a 2 x 2, 32-bit, top-first, uncompressed true-colour
 * image, and MakeTga serialises them in front of a body. Table-driven cases pass each file to
 * DecodeTGA and compare the BGRA8 pixels and the log text, captured fresh for every case. Other
 * tests cover refused headers, run-length packets that reach past the picture, oversized
 * dimensions, and EncodeTGA output that must match golden bytes and decode back to the same
 * colours.
 */
#include "picture/tga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "picture/picture.h"
#include "tests/support/log_capture.h"

namespace {

// Fields follow the order of the 18-byte TGA header. Descriptor 0x28 means top-first rows (0x20)
// with 8 alpha bits (0x08); the tests use 0x08 for bottom-first 32-bit files.
struct TgaHeader {
    u8 idLength = 0;
    u8 colourMapType = 0;
    u8 type = 2;
    u16 firstIndex = 0;
    u16 mapLength = 0;
    u8 entryBits = 0;
    u16 width = 2;
    u16 height = 2;
    u8 bitsPerPixel = 32;
    u8 descriptor = 0x28;
};

// Writes each 16-bit field low byte first and fills the four x/y origin bytes with zero. The body
// is taken by value, so the caller's vector is left unchanged, and image ID bytes must start the
// body.
std::vector<u8> MakeTga(const TgaHeader& h, std::vector<u8> body) {
    const std::vector<u8> file = {h.idLength,
                                  h.colourMapType,
                                  h.type,
                                  u8(h.firstIndex),
                                  u8(h.firstIndex >> 8),
                                  u8(h.mapLength),
                                  u8(h.mapLength >> 8),
                                  h.entryBits,
                                  0,
                                  0,
                                  0,
                                  0,
                                  u8(h.width),
                                  u8(h.width >> 8),
                                  u8(h.height),
                                  u8(h.height >> 8),
                                  h.bitsPerPixel,
                                  h.descriptor};
    // Prepending the header puts the first body byte at offset 18, where the decoder looks for the
    // image ID, then the palette, then the pixels.
    body.insert(body.begin(), file.begin(), file.end());
    return body;
}

// BGRA bytes of every pixel.
std::vector<u8> Pixels(const zPicture& p) { return std::vector<u8>(p.GetPixels(), p.GetPixels() + p.GetBufferSize()); }

// A 256-entry 24-bit palette whose entry i is (B, G, R) = (i, 2i, 3i), entry 5 magenta.
std::vector<u8> Palette24(u32 entries = 256) {
    // The u8 casts wrap modulo 256, so entry 100 is (100, 200, 44) because 300 - 256 = 44. Entry 5
    // would otherwise be (5, 10, 15).
    std::vector<u8> palette;
    for (u32 i = 0; i < entries; ++i) {
        if (i == 5) {
            palette.insert(palette.end(), {255, 0, 255});
        } else {
            palette.insert(palette.end(), {u8(i), u8(2 * i), u8(3 * i)});
        }
    }
    return palette;
}

}  // namespace

TEST(TgaRead, TableOfSmallFiles) {
    struct Case {
        const char* name;
        std::vector<u8> file;
        u32 width, height;
        std::vector<u8> expected;
    };
    std::vector<Case> cases;
    {
        TgaHeader h;  // 2 x 2, 32 bits, top first
        // Four pixels of four bytes each; with top-first rows the output matches these bytes one
        // for one.
        std::vector<u8> body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        cases.push_back({"32-bit top first", MakeTga(h, body), 2, 2, body});
        // With bottom-first rows the file's first row becomes the picture's last row, so bytes
        // 9..16 come out ahead of 1..8.
        h.descriptor = 0x08;
        cases.push_back({"32-bit bottom first",
                         MakeTga(h, body),
                         2,
                         2,
                         {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}});
    }
    {
        TgaHeader h;
        h.type = 3;
        h.width = 1;
        h.height = 1;
        h.bitsPerPixel = 8;
        // Type 3 with 8 bits copies the single grey byte into all four channels, alpha included.
        cases.push_back({"grey 128", MakeTga(h, {128}), 1, 1, {128, 128, 128, 128}});
        h.type = 2;
        h.bitsPerPixel = 16;
        // 0x7fff read little endian sets each 5-bit channel to 31, and 31 << 3 = 248. Bits 10-14
        // hold red, so 0x7c00 fills only byte 2 of BGRA.
        cases.push_back({"16-bit 0x7fff", MakeTga(h, {0xff, 0x7f}), 1, 1, {248, 248, 248, 255}});
        cases.push_back({"16-bit red", MakeTga(h, {0x00, 0x7c}), 1, 1, {0, 0, 248, 255}});
        h.bitsPerPixel = 24;
        cases.push_back({"24-bit", MakeTga(h, {1, 2, 3}), 1, 1, {1, 2, 3, 255}});
        h.idLength = 3;
        // The three ID bytes (9, 9, 9) are skipped, and the pixel starts right after them.
        cases.push_back({"image ID skipped", MakeTga(h, {9, 9, 9, 1, 2, 3}), 1, 1, {1, 2, 3, 255}});
        h.idLength = 0;
        h.bitsPerPixel = 12;
        // An unknown depth still decodes without error or log, but every byte stays zero, alpha
        // included.
        cases.push_back({"other depth stays zero", MakeTga(h, {1, 2, 3}), 1, 1, {0, 0, 0, 0}});
    }
    {
        TgaHeader h;
        h.type = 1;
        h.colourMapType = 1;
        h.mapLength = 256;
        h.entryBits = 24;
        h.width = 3;
        h.height = 1;
        h.bitsPerPixel = 8;
        std::vector<u8> body = Palette24();
        body.insert(body.end(), {4, 5, 1});
        // Indices 4, 5, 1 map to (4,8,12), magenta, and (1,2,3). The magenta entry comes out with
        // alpha 0 and the others with 255.
        cases.push_back({"colour-mapped raw", MakeTga(h, body), 3, 1, {4, 8, 12, 255, 255, 0, 255, 0, 1, 2, 3, 255}});
        h.type = 9;
        body = Palette24();
        // 0x82 has the run bit set and 0x02 + 1 = 3 copies of the next index.
        body.insert(body.end(), {0x82, 5});  // run of 3 of the magenta entry
        cases.push_back(
            {"colour-mapped RLE magenta", MakeTga(h, body), 3, 1, {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0}});
        h.type = 1;
        // The decoder must start pixel data after mapLength entries (8 x 3 = 24 bytes), not after
        // a full 256-entry table. Indices 7, 6, 0 give (7,14,21), (6,12,18), (0,0,0).
        h.mapLength = 8;  // a short palette: pixel data starts after 8 entries
        body = Palette24(8);
        body.insert(body.end(), {7, 6, 0});
        cases.push_back({"short palette", MakeTga(h, body), 3, 1, {7, 14, 21, 255, 6, 12, 18, 255, 0, 0, 0, 255}});
        h.entryBits = 16;
        h.mapLength = 2;
        // Entry 0 is 0x7fff (white, 248) and entry 1 is 0x001f (blue only, 248 in byte 0). Indices
        // 1, 0, 1 give blue, white, blue.
        body = {0xff, 0x7f, 0x1f, 0x00};  // two 16-bit entries
        body.insert(body.end(), {1, 0, 1});
        cases.push_back({"16-bit palette", MakeTga(h, body), 3, 1, {248, 0, 0, 255, 248, 248, 248, 255, 248, 0, 0, 255}});
        h.entryBits = 32;
        h.mapLength = 1;
        // A 32-bit entry is copied whole, so its alpha of 4 survives.
        body = {1, 2, 3, 4};
        body.insert(body.end(), {0, 0, 0});
        cases.push_back({"32-bit palette", MakeTga(h, body), 3, 1, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}});
    }
    {
        TgaHeader h;
        h.type = 10;
        h.width = 5;
        h.height = 1;
        h.bitsPerPixel = 24;
        // Run of 3, then a raw packet of 2.
        cases.push_back({"RLE 24", MakeTga(h, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}), 5, 1,
                         {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}});
        h.bitsPerPixel = 32;
        h.width = 2;
        cases.push_back({"RLE 32", MakeTga(h, {0x81, 1, 2, 3, 4}), 2, 1, {1, 2, 3, 4, 1, 2, 3, 4}});
        h.bitsPerPixel = 16;
        // Header 0x01 is a raw packet of two 16-bit pixels: white, then blue.
        cases.push_back({"RLE 16", MakeTga(h, {0x01, 0xff, 0x7f, 0x1f, 0x00}), 2, 1, {248, 248, 248, 255, 248, 0, 0, 255}});
        h.bitsPerPixel = 8;
        // Run-length type 10 with an 8-bit depth decodes without error but writes nothing.
        cases.push_back({"RLE other depth stays zero", MakeTga(h, {0x81, 1}), 2, 1, {0, 0, 0, 0, 0, 0, 0, 0}});
    }
    {
        TgaHeader h;
        h.width = 2;
        h.height = 1;
        h.bitsPerPixel = 24;
        // Four bytes cover one 24-bit pixel and one spare byte, so the second pixel stays all
        // zero. The call still succeeds without a log.
        cases.push_back({"data ends early", MakeTga(h, {1, 2, 3, 4}), 2, 1, {1, 2, 3, 255, 0, 0, 0, 0}});
        h.colourMapType = 1;
        h.mapLength = 2;
        h.entryBits = 24;
        // In a true-colour file the 2 x 24-bit map (6 bytes) is skipped, and pixels start at the
        // seventh body byte.
        cases.push_back({"colour map of a true-colour file skipped", MakeTga(h, {9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6}),
                         2, 1, {1, 2, 3, 255, 4, 5, 6, 255}});
    }
    {
        // Bottom-first files whose data ends early fill the lowest rows only.
        TgaHeader h;
        h.width = 2;
        h.height = 3;
        h.descriptor = 0x08;
        // The first 8 bytes fill the bottom row. Bytes 9 and 10 start the middle row's first
        // pixel, and everything after them stays zero.
        cases.push_back({"bottom first, 32-bit data ends inside a pixel",
                         MakeTga(h, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 2, 3,
                         {0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}});
        h.type = 10;
        h.bitsPerPixel = 24;
        // The run of 3 fills both pixels of the bottom row and then the first pixel of the middle
        // row.
        cases.push_back({"bottom first, RLE data ends inside a row", MakeTga(h, {0x82, 1, 2, 3}), 2, 3,
                         {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 255, 0, 0, 0, 0, 1, 2, 3, 255, 1, 2, 3, 255}});
        TgaHeader mapped;
        mapped.type = 1;
        mapped.colourMapType = 1;
        mapped.mapLength = 256;
        mapped.entryBits = 24;
        mapped.width = 1;
        mapped.height = 3;
        mapped.bitsPerPixel = 8;
        mapped.descriptor = 0;
        std::vector<u8> body = Palette24();
        body.push_back(4);
        // Descriptor 0 is bottom-first with no alpha bits. The single index 4 fills only the
        // bottom row of three.
        cases.push_back({"bottom first, colour-mapped data ends after a row", MakeTga(mapped, body), 1, 3,
                         {0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 12, 255}});
    }
    // Each case needs a fresh LogCapture and picture so that neither log text nor pixels carry
    // over, and a successful decode must log nothing.
    for (const Case& c : cases) {
        LogCapture log;
        zPicture picture;
        ASSERT_TRUE(DecodeTGA(c.file.data(), c.file.size(), picture)) << c.name;
        EXPECT_TRUE(picture.GetFormat() == PixelFormatBGRA8) << c.name;
        EXPECT_EQ(picture.GetWidth(), c.width) << c.name;
        EXPECT_EQ(picture.GetHeight(), c.height) << c.name;
        EXPECT_EQ(Pixels(picture), c.expected) << c.name;
        EXPECT_EQ(log.Text(), "") << c.name;
    }
}

TEST(TgaRead, RefusedFiles) {
    struct Case {
        const char* name;
        std::vector<u8> file;
        const char* log;
    };
    std::vector<Case> cases;
    TgaHeader h;
    h.type = 11;
    cases.push_back({"type 11", MakeTga(h, {}), ""});
    h.type = 2;
    // Byte 3 is the low byte of firstIndex. Read with byte 2 as a little-endian word, it gives 2 +
    // 256 = 258, which is refused without a log.
    h.firstIndex = 1;  // type word 258
    cases.push_back({"type word with first index", MakeTga(h, {}), ""});
    // Five bytes cannot hold the 18-byte header.
    cases.push_back({"shorter than a header", {0, 0, 2, 0, 0}, ""});
    TgaHeader mapped;
    mapped.type = 1;
    mapped.colourMapType = 1;
    mapped.mapLength = 256;
    mapped.entryBits = 8;
    mapped.bitsPerPixel = 8;
    cases.push_back({"8-bit palette", MakeTga(mapped, std::vector<u8>(300)),
                     "[!] Palette is in unsupported pixel format (neither RGB16, RGB24 or BGR8).\n"});
    mapped.entryBits = 24;
    // 256 entries x 3 bytes needs 768 palette bytes, but only 30 follow the header.
    cases.push_back({"palette cut short", MakeTga(mapped, std::vector<u8>(30)), "[!] Could not read TGA palette.\n"});
    // 0x0200 leaves byte 3 at zero, so the type word stays 1. With 800 bytes the palette is
    // readable, and the refusal depends on the first index alone.
    mapped.firstIndex = 0x0200;
    cases.push_back({"first index 512", MakeTga(mapped, std::vector<u8>(800)),
                     "[!] Unsupported TGA palette (first index 512).\n"});
    TgaHeader empty;
    empty.width = 0;
    // Zero width fails allocation, and the message reports the dimensions as 0x2 at 32 bpp.
    cases.push_back({"zero width", MakeTga(empty, {}), "[!] Failed to allocate picture buffer (0x2@32bpp).\n"});
    for (const Case& c : cases) {
        LogCapture log;
        zPicture picture;
        EXPECT_FALSE(DecodeTGA(c.file.data(), c.file.size(), picture)) << c.name;
        EXPECT_EQ(log.Text(), c.log) << c.name;
    }
}

// 0xff is a run of 127 + 1 = 128 pixels; only the two that fit may be written.
TEST(TgaRead, RunLengthPacketsPastThePictureAreClippedRegression) {
    // A run of 128 pixels into a 2 x 1 picture used to write 126 pixels past it.
    TgaHeader h;
    h.type = 10;
    h.width = 2;
    h.height = 1;
    h.bitsPerPixel = 32;
    std::vector<u8> file = MakeTga(h, {0xff, 1, 2, 3, 4});
    zPicture picture;
    ASSERT_TRUE(DecodeTGA(file.data(), file.size(), picture));
    EXPECT_EQ(Pixels(picture), (std::vector<u8>{1, 2, 3, 4, 1, 2, 3, 4}));
    // A raw packet of 128 pixels into 3 pixels.
    h.width = 3;
    h.bitsPerPixel = 24;
    // 0x7f is a raw packet of 128 pixels (384 bytes), so only bytes 0..8 reach the three pixels.
    std::vector<u8> raw = {0x7f};
    for (int i = 0; i < 128 * 3; ++i) raw.push_back(u8(i));
    file = MakeTga(h, raw);
    ASSERT_TRUE(DecodeTGA(file.data(), file.size(), picture));
    EXPECT_EQ(Pixels(picture), (std::vector<u8>{0, 1, 2, 255, 3, 4, 5, 255, 6, 7, 8, 255}));
    // Colour-mapped runs too.
    TgaHeader mapped;
    mapped.type = 9;
    mapped.colourMapType = 1;
    mapped.mapLength = 256;
    mapped.entryBits = 24;
    mapped.width = 1;
    mapped.height = 1;
    mapped.bitsPerPixel = 8;
    std::vector<u8> body = Palette24();
    // A run of 128 copies of index 1 into one pixel gives (1, 2, 3) once.
    body.insert(body.end(), {0xff, 1});
    file = MakeTga(mapped, body);
    ASSERT_TRUE(DecodeTGA(file.data(), file.size(), picture));
    EXPECT_EQ(Pixels(picture), (std::vector<u8>{1, 2, 3, 255}));
}

// 65535 x 65535 x 4 is about 1.7e10 bytes, more than 32 bits can hold, so the decoder must refuse
// before allocating and log the dimensions.
TEST(TgaRead, HugeDimensionsAreRefusedRegression) {
    // 65535 x 65535 x 4 wrapped to a tiny 32-bit allocation before.
    LogCapture log;
    TgaHeader h;
    h.width = 65535;
    h.height = 65535;
    std::vector<u8> file = MakeTga(h, {1, 2, 3, 4});
    zPicture picture;
    EXPECT_FALSE(DecodeTGA(file.data(), file.size(), picture));
    EXPECT_EQ(log.Text(), "[!] Failed to allocate picture buffer (65535x65535@32bpp).\n");
}

// 2 x 1 RGBA8 is written as type 2, width 2, height 1, 32 bpp, descriptor 0x28, with R and B
// swapped per pixel. It decodes as BGRA8, and after conversion back to RGBA8 it must equal the
// source.
TEST(TgaWrite, GoldenBytesAndRoundTrip) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(2, 1, PixelFormatRGBA8));
    const u8 rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(picture.GetPixels(), rgba, 8);
    std::vector<u8> file;
    ASSERT_TRUE(EncodeTGA(picture, file));
    const std::vector<u8> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0x20, 0x28,
                                      30, 20, 10, 40, 70, 60, 50, 80};
    EXPECT_EQ(file, expected);
    zPicture back;
    ASSERT_TRUE(DecodeTGA(file.data(), file.size(), back));
    EXPECT_TRUE(back.GetFormat() == PixelFormatBGRA8);
    ASSERT_TRUE(back.Convert(PixelFormatRGBA8));
    EXPECT_TRUE(back.Equals(picture));
}

TEST(TgaWrite, RedAndBlueStayRightForEveryFormatRegression) {
    // RGB8 and RGB555 were written byte for byte, swapping red and blue.
    struct Case {
        const zPixelFormat* format;
        std::vector<u8> redPixel;
        u8 descriptor;
    };
    // Each row holds a pure red pixel in its own format. Formats without alpha expect descriptor
    // 0x20 (top-first, 0 alpha bits), and RGB555 keeps red in its low 5 bits.
    const Case cases[] = {{&PixelFormatRGBA8, {255, 0, 0, 255}, 0x28},
                          {&PixelFormatBGRA8, {0, 0, 255, 255}, 0x28},
                          {&PixelFormatRGB8, {255, 0, 0}, 0x20},
                          {&PixelFormatBGR8, {0, 0, 255}, 0x20},
                          {&PixelFormatRGB555, {0x1f, 0x00}, 0x20}};
    for (const Case& c : cases) {
        zPicture picture;
        ASSERT_TRUE(picture.Allocate(1, 1, *c.format));
        std::memcpy(picture.GetPixels(), c.redPixel.data(), c.redPixel.size());
        std::vector<u8> file;
        ASSERT_TRUE(EncodeTGA(picture, file));
        // Byte 16 is the depth field and must equal the format's bits per pixel, so RGB555 is
        // written as 16-bit.
        EXPECT_EQ(file[16], c.format->bitsPerPixel);
        EXPECT_EQ(file[17], c.descriptor);
        zPicture back;
        ASSERT_TRUE(DecodeTGA(file.data(), file.size(), back));
        const u8* p = back.GetPixels();
        EXPECT_EQ(p[0], 0) << int(c.format->bitsPerPixel);    // blue
        // At least 248, not 255, because a 5-bit red of 31 widens to 31 << 3 = 248.
        EXPECT_GE(p[2], 248) << int(c.format->bitsPerPixel);  // red
    }
}

// RGBA4444 is not among the formats EncodeTGA accepts, so it must fail and log its
// supported-format message.
TEST(TgaWrite, RefusesOtherFormats) {
    LogCapture log;
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(1, 1, PixelFormatRGBA4444));
    std::vector<u8> file;
    EXPECT_FALSE(EncodeTGA(picture, file));
    EXPECT_EQ(log.Text(), "[!] Only supports BGRA8/BGR8/RGB24/RGB555.\n");
}

/*
 * Checks zPicture's pixel operations and the helper functions beside them: blend arithmetic, Blit
 * clipping and modes, single-pixel writes, convolution, resizing, canvas changes, YCbCr planes and
 * bicubic resampling. Most tests build small RGBA8 pictures with MakeTagged, whose pixels record
 * their own coordinates, and read results back with At, so a check can tell which source pixel
 * landed where. Expected values are worked out by hand in tables, or recomputed from the untouched
 * original, as in the tall-kernel convolution test. Many cases cover refusals: bad sizes,
 * unsupported formats, out-of-range positions and a raised stop flag must return false or write
 * nothing.
 */
#include "picture/picture_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "picture/blend.h"
#include "picture/picture.h"
#include "tests/support/log_capture.h"

namespace {

// RGBA8 picture whose pixel (x, y) is {x, y, tag, alpha}.
void MakeTagged(zPicture& picture, u32 width, u32 height, u8 tag, u8 alpha = 255) {
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test carries on with
    // whatever picture resulted.
    ASSERT_TRUE(picture.Allocate(width, height, PixelFormatRGBA8));
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            // Bytes 0 and 1 hold x and y cut to 8 bits, so coordinates read back exactly only
            // below 256.
            u8* p = picture.GetPixels() + (y * width + x) * 4;
            p[0] = u8(x);
            p[1] = u8(y);
            p[2] = tag;
            p[3] = alpha;
        }
}

std::vector<u8> At(const zPicture& picture, u32 x, u32 y) {
    // The offset is computed in u64 with the format's bytes per pixel, so the same helper serves
    // 3-byte, 4-byte and float formats.
    const u8* p = picture.GetPixels() + (u64(y) * picture.GetWidth() + x) * picture.GetFormat().GetBytesPerPixel();
    return std::vector<u8>(p, p + picture.GetFormat().GetBytesPerPixel());
}

void SetAt(zPicture& picture, u32 x, u32 y, std::vector<u8> bytes) {
    // bytes.size() is used as the bytes per pixel, so callers must pass exactly one pixel's worth
    // for the picture's format.
    std::memcpy(picture.GetPixels() + (u64(y) * picture.GetWidth() + x) * bytes.size(), bytes.data(), bytes.size());
}

}  // namespace

TEST(Blend, FormulasOfTheComposeRule) {
    // BlendAlphaUnion computes a + b - (a x b >> 8), clamped to 255. With 128 and 128 that is 256
    // - 64 = 192.
    EXPECT_EQ(BlendAlphaUnion(255, 0), 255u);
    EXPECT_EQ(BlendAlphaUnion(128, 255), 255u);  // 383 - 127 = 256, clamped
    EXPECT_EQ(BlendAlphaUnion(128, 128), 192u);
    // A final argument of 0 makes the colour come out 0.
    EXPECT_EQ(BlendColorComponent(100, 200, 255, 128, 0), 0u);
    // (200 x 128 - ((100 x 255) x 128 >> 8) + 100 x 255) / 255 = 38350 / 255
    EXPECT_EQ(BlendColorComponent(100, 200, 255, 128, 255), 150u);
    u8 pixel[4] = {10, 20, 30, 0};
    // An opaque source over a transparent pixel replaces all four bytes.
    BlendPixelRGBA(pixel, 200, 100, 50, 255);
    EXPECT_EQ(std::vector<u8>(pixel, pixel + 4), (std::vector<u8>{200, 100, 50, 255}));
}

TEST(Blit, NegativePositionCopiesTheBottomRightQuarter) {
    zPicture source, destination;
    MakeTagged(source, 10, 10, 1);
    MakeTagged(destination, 10, 10, 2);
    // Only the left and top of the position are used. At -5, -5, source pixel (x + 5, y + 5) lands
    // on destination (x, y), and the clipped-off parts of the source are not drawn.
    zRect position{-5, -5, 0, 0};
    ASSERT_TRUE(destination.Blit(source, nullptr, &position, BlendReplace));
    for (u32 y = 0; y < 10; ++y)
        for (u32 x = 0; x < 10; ++x) {
            std::vector<u8> expected = x < 5 && y < 5 ? std::vector<u8>{u8(x + 5), u8(y + 5), 1, 255}
                                                      : std::vector<u8>{u8(x), u8(y), 2, 255};
            EXPECT_EQ(At(destination, x, y), expected) << x << "," << y;
        }
}

TEST(Blit, ClippingTable) {
    struct Case {
        const char* name;
        zRect sourceRect;
        zRect position;
        bool result;
        u32 firstX, firstY;  // where the source's wanted corner lands
        u8 sourceX, sourceY;
    };
    // zRect is left, top, right, bottom. The hanging rectangle starts 3 pixels left of the source,
    // so clipping moves the destination start by the same 3, and source (0, 0) lands at (3, 0).
    const Case cases[] = {
        {"source rectangle outside", {20, 20, 30, 30}, {0, 0, 0, 0}, false, 0, 0, 0, 0},
        {"position outside", {0, 0, 10, 10}, {10, 0, 0, 0}, false, 0, 0, 0, 0},
        {"sub rectangle", {2, 3, 4, 5}, {6, 7, 0, 0}, true, 6, 7, 2, 3},
        {"rectangle hanging left of the source", {-3, 0, 2, 2}, {0, 0, 0, 0}, true, 3, 0, 0, 0},
        {"past the bottom right", {0, 0, 10, 10}, {8, 9, 0, 0}, true, 8, 9, 0, 0},
    };
    for (const Case& c : cases) {
        zPicture source, destination;
        MakeTagged(source, 10, 10, 1);
        MakeTagged(destination, 10, 10, 2);
        EXPECT_EQ(destination.Blit(source, &c.sourceRect, &c.position, BlendReplace), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(At(destination, c.firstX, c.firstY), (std::vector<u8>{c.sourceX, c.sourceY, 1, 255})) << c.name;
        }
    }
}

TEST(Blit, ComposeModes) {
    struct Case {
        const char* name;
        u32 mode;
        std::vector<u8> source, destination, expected;
    };
    // The half-alpha row follows the compose formula: 200 over 100 at alpha 128 gives 150, and the
    // destination alpha stays 255. In the RgbToAlpha row, alpha becomes 60, which equals both the
    // source green and the mean of 30, 60 and 90, so this row cannot tell those two apart.
    const Case cases[] = {
        {"opaque source replaces", BlendCompose, {10, 20, 30, 255}, {100, 100, 100, 255}, {10, 20, 30, 255}},
        {"alpha 0 leaves opaque destination", BlendCompose, {10, 20, 30, 0}, {100, 110, 120, 255}, {100, 110, 120, 255}},
        {"half alpha", BlendCompose, {200, 200, 200, 128}, {100, 100, 100, 255}, {150, 150, 150, 255}},
        {"add changes nothing", BlendAdd, {200, 200, 200, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"alpha multiply changes nothing", BlendAlphaMultiply2x, {200, 200, 200, 255}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"rgb to alpha", RgbToAlpha, {30, 60, 90, 7}, {1, 2, 3, 4}, {1, 2, 3, 60}},
    };
    for (const Case& c : cases) {
        zPicture source, destination;
        ASSERT_TRUE(source.Allocate(1, 1, PixelFormatRGBA8));
        ASSERT_TRUE(destination.Allocate(1, 1, PixelFormatRGBA8));
        SetAt(source, 0, 0, c.source);
        SetAt(destination, 0, 0, c.destination);
        EXPECT_TRUE(destination.Blit(source, nullptr, nullptr, c.mode)) << c.name;
        EXPECT_EQ(At(destination, 0, 0), c.expected) << c.name;
    }
}

TEST(Blit, KeepsDestinationAlphaAndFormatRegression) {
    // An RGB8 source used to turn the alpha of the whole RGBA8 destination to 0.
    zPicture source, destination;
    ASSERT_TRUE(source.Allocate(2, 2, PixelFormatRGB8));
    std::memset(source.GetPixels(), 50, source.GetBufferSize());
    ASSERT_TRUE(destination.Allocate(4, 4, PixelFormatRGBA8));
    // Fill's 0.5 alpha becomes 127. A Replace blit from an RGB8 source writes only colour bytes,
    // so 127 remains both inside the 2 x 2 area and outside it.
    ASSERT_TRUE(destination.Fill(1, 1, 1, 0.5f));
    ASSERT_TRUE(destination.Blit(source, nullptr, nullptr, BlendReplace));
    EXPECT_TRUE(destination.GetFormat() == PixelFormatRGBA8);
    EXPECT_EQ(At(destination, 0, 0), (std::vector<u8>{50, 50, 50, 127}));
    EXPECT_EQ(At(destination, 3, 3), (std::vector<u8>{255, 255, 255, 127}));
    // Compose of an alpha-less source is opaque, on the right bytes.
    ASSERT_TRUE(destination.Blit(source, nullptr, nullptr, BlendCompose));
    EXPECT_EQ(At(destination, 1, 1), (std::vector<u8>{50, 50, 50, 255}));
    // Other destination byte orders get the source converted.
    zPicture bgra;
    ASSERT_TRUE(bgra.Allocate(1, 1, PixelFormatBGRA8));
    zPicture red;
    ASSERT_TRUE(red.Allocate(1, 1, PixelFormatRGBA8));
    SetAt(red, 0, 0, {255, 0, 0, 255});
    // Red given as RGBA lands as B 0, G 0, R 255 in the BGRA destination.
    ASSERT_TRUE(bgra.Blit(red, nullptr, nullptr, BlendCompose));
    EXPECT_EQ(At(bgra, 0, 0), (std::vector<u8>{0, 0, 255, 255}));
    // Compose needs a 32-bit destination.
    zPicture rgb;
    ASSERT_TRUE(rgb.Allocate(2, 2, PixelFormatRGB8));
    // Compose is refused on a 3-byte destination, while Replace copies the colour and drops the
    // source alpha.
    EXPECT_FALSE(rgb.Blit(red, nullptr, nullptr, BlendCompose));
    EXPECT_TRUE(rgb.Blit(red, nullptr, nullptr, BlendReplace));
    EXPECT_EQ(At(rgb, 0, 0), (std::vector<u8>{255, 0, 0}));
}

TEST(Blit, IntoItselfWithOverlap) {
    zPicture picture;
    MakeTagged(picture, 4, 1, 9);
    zRect position{1, 0, 0, 0};
    // Source and destination are the same buffer, shifted one pixel right. A left-to-right copy in
    // place would smear x = 0 along the row and leave 0 at x = 3. The expected 2 there shows the
    // row is read as it was before the copy.
    ASSERT_TRUE(picture.Blit(picture, nullptr, &position, BlendReplace));
    EXPECT_EQ(At(picture, 1, 0)[0], 0);
    EXPECT_EQ(At(picture, 3, 0)[0], 2);
}

TEST(PutPixel, ClipsAndBlends) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(10, 10, PixelFormatRGBA8));
    zRectF clip{0, 0, 10, 10};
    // x = 10 is on the clip's right edge, so nothing is written there.
    picture.PutPixel(10, 5, 1, 0, 0, 1, &clip);
    picture.PutPixel(3, 4, 1, 0, 0, 1, &clip);
    EXPECT_EQ(At(picture, 3, 4), (std::vector<u8>{255, 0, 0, 255}));
    zPicture empty;
    ASSERT_TRUE(empty.Allocate(10, 10, PixelFormatRGBA8));
    empty.PutPixel(10, 5, 1, 0, 0, 1, &clip);
    // The byte loop below does the actual check that all 400 bytes (10 x 10 x 4) stayed zero.
    EXPECT_TRUE(empty.Equals(empty));
    for (u32 i = 0; i < 400; ++i) ASSERT_EQ(empty.GetPixels()[i], 0);
}

TEST(PutPixel, PositionsOutsideThePictureAreDroppedRegression) {
    // Script PictureSetPixel could write anywhere in the heap.
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(4, 4, PixelFormatRGBA8));
    zRectF wideClip{-100, -100, 100, 100};
    // Positions left of, right of and below the picture, very far away, NaN and a negative
    // fraction. Each is tried with the picture's own bounds and with a clip reaching past them,
    // for both plain and filtered writes.
    const f32 positions[][2] = {{-1, 0}, {4, 0}, {0, 4}, {1e9f, 1e9f}, {NAN, 0}, {-0.5f, -0.5f}};
    for (const auto& p : positions) {
        picture.PutPixel(p[0], p[1], 1, 1, 1, 1);
        picture.PutPixel(p[0], p[1], 1, 1, 1, 1, &wideClip);
        picture.PutPixelFiltered(p[0], p[1], 1, 1, 1, 1);
        picture.PutPixelFiltered(p[0], p[1], 1, 1, 1, 1, &wideClip);
    }
    // At (3, 1) the filtered footprint includes column 4, outside a 4-wide picture. The whole
    // write is dropped, not clipped, because every byte must remain 0.
    picture.PutPixelFiltered(3, 1, 1, 1, 1, 1);  // needs the column to its right
    picture.PutPixelFiltered(1, 3, 1, 1, 1, 1);
    for (u64 i = 0; i < picture.GetBufferSize(); ++i) ASSERT_EQ(picture.GetPixels()[i], 0) << i;
}

TEST(PutPixel, FilteredSpreadsOverFourPixels) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(4, 4, PixelFormatRGBA8));
    picture.PutPixelFiltered(1.5f, 1.5f, 1, 1, 1, 1);
    // Each of the four receives alpha trunc(255 x 0.25) = 63 over alpha 0.
    for (auto xy : {std::pair<u32, u32>{1, 1}, {2, 1}, {1, 2}, {2, 2}})
        EXPECT_EQ(At(picture, xy.first, xy.second), (std::vector<u8>{255, 255, 255, 63}));
    EXPECT_EQ(At(picture, 3, 3), (std::vector<u8>{0, 0, 0, 0}));
    zPicture whole;
    ASSERT_TRUE(whole.Allocate(4, 4, PixelFormatRGBA8));
    // At whole coordinates all the weight falls on one pixel: (2, 1) gets full colour and alpha,
    // while its right neighbour keeps alpha 0.
    whole.PutPixelFiltered(2, 1, 1, 0, 0, 1);
    EXPECT_EQ(At(whole, 2, 1), (std::vector<u8>{255, 0, 0, 255}));
    EXPECT_EQ(At(whole, 3, 1)[3], 0);
}

TEST(Convolution, KernelsAndMessages) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(5, 4, PixelFormatRGBA8));
    ASSERT_TRUE(picture.Fill(0.2f, 0.4f, 0.6f, 1));
    zPicture before(picture);
    // An all-ones kernel over a flat picture sums nine equal values and divides by 9, so every
    // pixel, edges included, comes back unchanged.
    const i32 ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(picture.ApplyConvolution(3, 3, ones));
    EXPECT_TRUE(picture.Equals(before));

    LogCapture log;
    // A zero-width kernel is refused with its size in the message. After that, an RGB8 picture is
    // refused because convolution needs 4-byte pixels.
    EXPECT_FALSE(picture.ApplyConvolution(0, 3, ones));
    EXPECT_EQ(log.Text(), "[!] Invalid kernel size (0x3).\n");
    log.Reset();
    zPicture rgb;
    ASSERT_TRUE(rgb.Allocate(2, 2, PixelFormatRGB8));
    EXPECT_FALSE(rgb.ApplyConvolution(3, 3, ones));
    EXPECT_EQ(log.Text(), "[!] Cannot apply convolution filter to a non RGB32 picture.\n");
}

TEST(Convolution, ZeroSumKernelRegression) {
    // A Laplacian sums to 0: an integer division by zero before.
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(3, 3, PixelFormatRGBA8));
    SetAt(picture, 1, 1, {40, 40, 40, 40});
    // The weights sum to 0, and the centre result 4 x 40 = 160 shows that a zero sum then works as
    // a divisor of 1. Alpha is convolved like the colour bytes.
    const i32 laplacian[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
    ASSERT_TRUE(picture.ApplyConvolution(3, 3, laplacian));
    EXPECT_EQ(At(picture, 1, 1), (std::vector<u8>{160, 160, 160, 160}));
    EXPECT_EQ(At(picture, 0, 1), (std::vector<u8>{0, 0, 0, 0}));  // -40 clamps to 0
}

TEST(Convolution, EdgesUseTheCentreCoordinateAndRectRestrictsWrites) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(3, 1, PixelFormatRGBA8));
    SetAt(picture, 0, 0, {30, 0, 0, 0});
    SetAt(picture, 1, 0, {60, 0, 0, 0});
    SetAt(picture, 2, 0, {90, 0, 0, 0});
    // A width-3, one-row kernel with weight 1 on the left tap copies the left neighbour, with
    // divisor 1.
    const i32 left[3] = {1, 0, 0};  // takes the pixel to the left
    zPicture copy(picture);
    ASSERT_TRUE(copy.ApplyConvolution(3, 1, left));
    EXPECT_EQ(At(copy, 0, 0)[0], 30);  // outside: the centre's own column
    EXPECT_EQ(At(copy, 1, 0)[0], 30);
    EXPECT_EQ(At(copy, 2, 0)[0], 60);
    zRect onlyLast{2, 0, 3, 1};
    // Only column 2 is written, and it takes column 1's original 60. Column 1 lies outside the
    // rectangle and keeps its own 60.
    ASSERT_TRUE(picture.ApplyConvolution(3, 1, left, &onlyLast));
    EXPECT_EQ(At(picture, 1, 0)[0], 60);
    EXPECT_EQ(At(picture, 2, 0)[0], 60);
}

// A raised stop flag ends a convolution or a resize between rows: false,
// nothing logged; raised before the first row, the picture as it was. Down,
// the flag changes nothing.
TEST(StopFlag, ConvolutionAndResizeLeaveThePictureAsItWas) {
    // A 3 x 1 convolution and a resize to 12 x 10 are each run with the flag up and then down.
    // With the flag down, the convolution must match a run without any flag.
    zPicture picture;
    MakeTagged(picture, 6, 5, 7);
    const zPicture before(picture);
    const i32 left[3] = {1, 0, 0};
    std::atomic<bool> stop{true};
    LogCapture log;
    EXPECT_FALSE(picture.ApplyConvolution(3, 1, left, nullptr, &stop));
    EXPECT_TRUE(picture.Equals(before));
    EXPECT_FALSE(picture.Resize(12, 10, &stop));
    EXPECT_EQ(picture.GetWidth(), 6u);
    EXPECT_TRUE(picture.Equals(before));
    EXPECT_EQ(log.Text(), "");
    stop.store(false);
    zPicture plain(before);
    ASSERT_TRUE(plain.ApplyConvolution(3, 1, left));
    EXPECT_TRUE(picture.ApplyConvolution(3, 1, left, nullptr, &stop));
    EXPECT_TRUE(picture.Equals(plain));
    EXPECT_TRUE(picture.Resize(12, 10, &stop));
    EXPECT_EQ(picture.GetWidth(), 12u);
}

// Rows are convolved in place from a ring of the rows above: tall kernels,
// whole or in a rectangle, read the original pixels as a full copy would.
TEST(Convolution, TallKernelsReadTheOriginalRows) {
    // Vertical kernels of 2, 5 and 7 rows use the first weights in order. The rectangle covers
    // columns 1 to 3 and rows 2 to 7.
    const i32 weights[7] = {1, 2, 3, 4, 5, 6, 7};
    for (const u32 kernelHeight : {2u, 5u, 7u}) {
        for (const bool inRect : {false, true}) {
            SCOPED_TRACE(testing::Message() << kernelHeight << " " << inRect);
            zPicture picture;
            MakeTagged(picture, 5, 9, 3);
            const zPicture original(picture);
            const zRect rect{1, 2, 4, 8};
            ASSERT_TRUE(picture.ApplyConvolution(1, kernelHeight, weights, inRect ? &rect : nullptr));
            i64 divisor = 0;
            for (u32 i = 0; i < kernelHeight; ++i) divisor += weights[i];
            for (i32 y = 0; y < 9; ++y)
                for (i32 x = 0; x < 5; ++x) {
                    const bool written = !inRect || (x >= 1 && x < 4 && y >= 2 && y < 8);
                    std::vector<u8> expected = At(original, u32(x), u32(y));
                    if (written) {
                        for (u32 c = 0; c < 4; ++c) {
                            i64 sum = 0;
                            for (u32 ky = 0; ky < kernelHeight; ++ky) {
                                // Tap ky reads row y - kernelHeight/2 + ky. For height 2 that is
                                // rows y - 1 and y; for 7 it is y - 3 to y + 3. A row outside 0..8
                                // is replaced by the centre row y.
                                i64 sy = i64(y) - kernelHeight / 2 + ky;
                                if (sy < 0 || sy >= 9) sy = y;
                                sum += weights[ky] * At(original, u32(x), u32(sy))[c];
                            }
                            // All weights are positive, so only the upper clamp matters. The
                            // divisor is the weight sum, for example 1 + 2 + 3 + 4 + 5 = 15 for
                            // five rows.
                            expected[c] = u8(std::min<i64>(255, sum / divisor));
                        }
                    }
                    EXPECT_EQ(At(picture, u32(x), u32(y)), expected) << x << "," << y;
                }
        }
    }
}

TEST(Resize, AspectRatioAndColours) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(200, 100, PixelFormatBGRA8));
    ASSERT_TRUE(picture.Fill(1, 0.5f, 0, 1));
    // -1 keeps the aspect ratio: 200 x 100 resized to height 50 gives width 100. The result is
    // RGBA8 even though the source was BGRA8, and Fill's 0.5 green reads 127.
    ASSERT_TRUE(picture.Resize(-1, 50));
    EXPECT_EQ(picture.GetWidth(), 100u);
    EXPECT_EQ(picture.GetHeight(), 50u);
    EXPECT_TRUE(picture.GetFormat() == PixelFormatRGBA8);
    EXPECT_EQ(At(picture, 99, 49), (std::vector<u8>{255, 127, 0, 255}));
    // With both sides -1 there is no size to work from, so the call is refused. Resizing to the
    // current size succeeds.
    EXPECT_FALSE(picture.Resize(-1, -1));
    EXPECT_TRUE(picture.Resize(100, 50));
}

TEST(Resize, RefusesWhatItCannotSampleRegression) {
    zPicture sized;
    // Each of these is refused and the picture keeps its size: a virtual size with no buffer, a
    // zero-size picture with a derived width, targets over the size caps, and RGB8 pixels.
    sized.SetVirtualSize(10, 10);
    EXPECT_FALSE(sized.Resize(5, 5));  // used to sample a null buffer
    zPicture zero;
    EXPECT_FALSE(zero.Resize(-1, 5));  // used to divide by a zero height
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(4, 4, PixelFormatRGBA8));
    LogCapture log;
    EXPECT_FALSE(picture.Resize(70000, 70000));  // over the size caps
    EXPECT_EQ(picture.GetWidth(), 4u);
    zPicture rgb;
    ASSERT_TRUE(rgb.Allocate(4, 4, PixelFormatRGB8));
    EXPECT_FALSE(rgb.Resize(2, 2));
}

TEST(Resize, FloatPicturesStayFloat) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(2, 2, PixelFormatRGBFloat));
    const f32 value[3] = {0.25f, 0.5f, 0.75f};
    // Four identical 12-byte float pixels. A flat picture resamples to the same values, so the
    // third pixel of the 3 x 1 result, at byte 24, keeps blue 0.75.
    for (u32 i = 0; i < 4; ++i) std::memcpy(picture.GetPixels() + 12 * i, value, 12);
    ASSERT_TRUE(picture.Resize(3, 1));
    EXPECT_TRUE(picture.GetFormat() == PixelFormatRGBFloat);
    f32 out[3];
    std::memcpy(out, picture.GetPixels() + 24, 12);
    EXPECT_FLOAT_EQ(out[2], 0.75f);
}

TEST(Shrink, AveragesAreasAndKeepsTheFormat) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(4, 4, PixelFormatBGRA8));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) SetAt(picture, x, y, {u8(x * 10 + y * 40), u8(x), 0, 255});
    ASSERT_TRUE(picture.Shrink(2, 2));
    EXPECT_TRUE(picture.GetFormat() == PixelFormatBGRA8);
    // Block (0,0): 0, 10, 40, 50 -> 25; block (1,1): 100, 110, 140, 150 -> 125.
    EXPECT_EQ(At(picture, 0, 0)[0], 25);
    EXPECT_EQ(At(picture, 1, 1)[0], 125);
    EXPECT_EQ(At(picture, 1, 0)[1], 3);  // (2 + 3 + 2 + 3) / 4 = 2.5, rounded
    // 3 x 3 is larger than the current 2 x 2, and Shrink will not grow a picture.
    EXPECT_FALSE(picture.Shrink(3, 3));
    // A fractional footprint: 3 -> 2 covers one and a half pixels.
    zPicture row;
    ASSERT_TRUE(row.Allocate(3, 1, PixelFormatRGBA8));
    SetAt(row, 0, 0, {0, 0, 0, 0});
    SetAt(row, 1, 0, {90, 0, 0, 0});
    SetAt(row, 2, 0, {180, 0, 0, 0});
    ASSERT_TRUE(row.Shrink(2, 1));
    EXPECT_EQ(At(row, 0, 0)[0], 30);   // (0 x 1 + 90 x 0.5) / 1.5
    EXPECT_EQ(At(row, 1, 0)[0], 150);  // (90 x 0.5 + 180 x 1) / 1.5
}

TEST(ResizeCanvas, MarginsCropAndRefusal) {
    zPicture picture;
    MakeTagged(picture, 4, 3, 7);
    // Negative left and top grow the canvas on those sides, and positive right and bottom grow it
    // on theirs: 4 + 1 + 1 = 6 wide and 3 + 2 + 0 = 5 high. Original (0, 0) moves to (1, 2) and
    // original (3, 2) to (4, 4). New margins default to opaque black.
    ASSERT_TRUE(picture.ResizeCanvas(-1, -2, 1, 0));
    EXPECT_EQ(picture.GetWidth(), 6u);
    EXPECT_EQ(picture.GetHeight(), 5u);
    EXPECT_EQ(At(picture, 0, 0), (std::vector<u8>{0, 0, 0, 255}));
    EXPECT_EQ(At(picture, 1, 2), (std::vector<u8>{0, 0, 7, 255}));
    EXPECT_EQ(At(picture, 4, 4), (std::vector<u8>{3, 2, 7, 255}));
    EXPECT_EQ(At(picture, 5, 4), (std::vector<u8>{0, 0, 0, 255}));
    const f32 white[4] = {1, 1, 1, 1};
    // Positive left and top with a negative right crop the canvas: 6 - 2 - 1 = 3 wide and 5 - 2 =
    // 3 high. The new (0, 0) is old (2, 2), which is original (1, 0). The white fill goes unused
    // because nothing grows.
    ASSERT_TRUE(picture.ResizeCanvas(2, 2, -1, 0, white));  // crop
    EXPECT_EQ(picture.GetWidth(), 3u);
    EXPECT_EQ(picture.GetHeight(), 3u);
    EXPECT_EQ(At(picture, 0, 0), (std::vector<u8>{1, 0, 7, 255}));
    EXPECT_FALSE(picture.ResizeCanvas(3, 0, 0, 0));   // width 0
    EXPECT_FALSE(picture.ResizeCanvas(0, 0, -9, 0));  // negative width, refused
    EXPECT_EQ(picture.GetWidth(), 3u);
}

TEST(ResizeCanvas, OversizedCanvasLogsTheAllocationFailure) {
    zPicture picture;
    MakeTagged(picture, 4, 3, 7);
    LogCapture log;
    // 20,000 extra columns make a canvas too large to allocate. The failure is logged, and the
    // picture keeps its size and pixels.
    EXPECT_FALSE(picture.ResizeCanvas(0, 0, 20000, 0));
    EXPECT_EQ(log.Text(), "[!] Failed to allocate destination buffer.\n");
    EXPECT_EQ(picture.GetWidth(), 4u);
    EXPECT_EQ(At(picture, 3, 2), (std::vector<u8>{3, 2, 7, 255}));
    zPicture rgb;
    ASSERT_TRUE(rgb.Allocate(2, 2, PixelFormatRGB8));
    // An RGB8 picture is refused outright and keeps its size.
    EXPECT_FALSE(rgb.ResizeCanvas(-1, -1, 1, 1));
    EXPECT_EQ(rgb.GetWidth(), 2u);
}

TEST(YCbCr, RoundTripAndSaturatedColoursRegression) {
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(4, 1, PixelFormatRGBA8));
    SetAt(picture, 0, 0, {120, 80, 160, 9});
    SetAt(picture, 1, 0, {0, 0, 255, 9});  // pure blue: Cb 256 wrapped to 0 before
    SetAt(picture, 2, 0, {255, 0, 0, 9});  // pure red: the same with Cr
    SetAt(picture, 3, 0, {60, 200, 30, 9});
    // Each plane holds one byte per pixel, four pixels here.
    u8 y[4], cb[4], cr[4];
    picture.SplitYCbCr(y, cb, cr);
    EXPECT_EQ(cb[1], 255);
    EXPECT_EQ(cr[2], 255);
    zPicture merged(picture);
    // Zeroes the whole 4 x 1 RGBA buffer, 16 bytes. Merging must restore colour to within 2 per
    // channel.
    std::memset(merged.GetPixels(), 0, 16);
    merged.MergeYCbCr(y, cb, cr);
    for (u32 x = 0; x < 4; ++x)
        for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(At(merged, x, 0)[c], At(picture, x, 0)[c], 2) << x << "/" << c;
    EXPECT_EQ(At(merged, 0, 0)[3], 0);  // byte 3 untouched
    merged.MergeYCbCr(y, nullptr, cr);  // a missing plane: nothing
}

TEST(Bicubic, KeepsFlatPicturesAndDoesNotShiftRegression) {
    // 4 x 1 ramp resampled to the same size must reproduce itself: the old
    // neighbourhood (j-2 .. j+1) shifted the picture one pixel right.
    const u8 ramp[12] = {0, 0, 0, 60, 60, 60, 120, 120, 120, 180, 180, 180};
    // Returns a new buffer of 3-byte pixels, freed with FreePictureBuffer. Resampling to the same
    // size must reproduce the input exactly.
    u8* same = ResampleBicubic(ramp, 4, 1, 4, 1);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(std::vector<u8>(same, same + 12), std::vector<u8>(ramp, ramp + 12));
    FreePictureBuffer(same);
    u8* doubled = ResampleBicubic(ramp, 4, 1, 8, 2);
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled[0], 0);
    EXPECT_EQ(doubled[2 * 3], 60);  // column 2 samples x = 1 exactly
    // Column 3 of 8 falls between source pixels 1 and 2, so it lands near 90, the midpoint of 60
    // and 120.
    EXPECT_NEAR(doubled[3 * 3], 90, 2);
    FreePictureBuffer(doubled);
    // A zero output width gives null.
    EXPECT_EQ(ResampleBicubic(ramp, 4, 1, 0, 1), nullptr);
}

TEST(PictureOpsHelpers, RoundingAndRectangles) {
    EXPECT_EQ(ClampInt(-5, 0, 10), 0);
    EXPECT_EQ(ClampInt(15, 0, 10), 10);
    EXPECT_EQ(ClampInt(5, 0, 10), 5);
    EXPECT_EQ(FloorToInt(2.7f), 2);
    // FloorToInt rounds toward minus infinity (-2.5 gives -3). TruncUpToInt rounds toward plus
    // infinity (-2.5 gives -2, 2.2 gives 3). NaN floors to 0.
    EXPECT_EQ(FloorToInt(-2.5f), -3);
    EXPECT_EQ(TruncUpToInt(2.2f), 3);
    EXPECT_EQ(TruncUpToInt(-2.5f), -2);
    EXPECT_EQ(FloorToInt(NAN), 0);
    // Rectangles are left, top, right, bottom. The intersection takes the larger left and top and
    // the smaller right and bottom.
    zRectF r = IntersectRectF({0, 0, 10, 10}, {5, -5, 20, 8});
    EXPECT_FLOAT_EQ(r.left, 5);
    EXPECT_FLOAT_EQ(r.top, 0);
    EXPECT_FLOAT_EQ(r.right, 10);
    EXPECT_FLOAT_EQ(r.bottom, 8);
}

TEST(PictureOpsHelpers, ClipScaledRectsKeepsCorrespondence) {
    // Source 10 wide drawn twice as large at x = -4.
    zRectF source{0, 0, 10, 10};
    // The destination is 20 wide for a 10-wide source, a scale of 2. Clipping it to 0..12 moves
    // its left edge by 4 and its right edge by 4, so the source moves by 2 on each side, from
    // 0..10 to 2..8. The bottom, clipped from 20 to 12, takes the source bottom from 10 to 6.
    zRectF destination{-4, 0, 16, 20};
    ASSERT_TRUE(ClipScaledRects(source, destination, {0, 0, 10, 10}, {0, 0, 12, 12}));
    EXPECT_FLOAT_EQ(destination.left, 0);
    EXPECT_FLOAT_EQ(source.left, 2);
    EXPECT_FLOAT_EQ(destination.right, 12);
    EXPECT_FLOAT_EQ(source.right, 8);
    EXPECT_FLOAT_EQ(destination.bottom, 12);
    EXPECT_FLOAT_EQ(source.bottom, 6);
    zRectF away{0, 0, 10, 10};
    zRectF far{50, 50, 60, 60};
    // A destination entirely outside the 12 x 12 bounds leaves nothing to draw, and the call
    // returns false.
    EXPECT_FALSE(ClipScaledRects(away, far, {0, 0, 10, 10}, {0, 0, 12, 12}));
}

/*
 * Exercises the picture codec registry end to end. Before each test the fixture registers the
 * Small, Jpeglib and STB codecs quietly, and clears them afterwards. Tests either call a codec's
 * DecodeMemory and FreeData directly or go through zPicture::Load, SaveTGA and SavePicture, which
 * choose a codec and read or write files by name. Inputs are built in memory as JPEG fixtures,
 * PNGs written with stb_image_write, or noise, then patched byte by byte into truncated, oversized
 * or malformed files. LogCapture text is compared exactly, so the wording and order of codec
 * messages are part of what is checked.
 */
#include "picture/codec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/file_road.h"
#include "picture/jpeg_decoder.h"
#include "picture/picture.h"
#include "picture/tga.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/temporary_directory.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// A temporary working directory, a clean file road and freshly registered codecs.
class CodecTest : public ::testing::Test {
protected:
    // The order matters: the file road is reset and the codec list emptied before registering, so
    // each test starts from exactly one registration. The LogCapture lives only for this call and
    // takes the registration lines, keeping them out of the logs the tests compare.
    void SetUp() override {
        // An empty path means the temporary directory is unusable, so the test stops before
        // touching the file road.
        ASSERT_FALSE(m_temporary.Path().empty());
        FileSystemReset();
        ClearPictureCodecs();
        LogCapture quiet;
        RegisterPictureCodecs(false);
    }

    // Clears in the reverse order of SetUp, so no codec outlives the test and the next SetUp finds
    // an empty list.
    void TearDown() override {
        ClearPictureCodecs();
        FileSystemReset();
    }

    static void WriteFile(const std::string& path, const std::vector<u8>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Returns the whole file as bytes. A missing or unreadable file gives an empty vector, which
    // compares unequal to any expected non-empty content.
    static std::vector<u8> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // As a member it is constructed before SetUp runs, so its path is ready for the check there.
    TemporaryDirectory m_temporary{"picture_test", true};
};

// Encodes a width x height RGBA PNG in memory whose byte i is i x 7 modulo 256, so every channel
// of every pixel has a predictable value.
std::vector<u8> MakePng(int width, int height) {
    std::vector<u8> rgba(size_t(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = u8(i * 7);
    int length = 0;
    // The stride is width x 4 because the buffer is tightly packed RGBA. The encoded buffer is
    // copied into the vector and then released with STBIW_FREE.
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), width * 4, width, height, 4, &length);
    std::vector<u8> bytes(png, png + length);
    STBIW_FREE(png);
    return bytes;
}

// Peak signal-to-noise ratio over count bytes, computed as 10 log10(255² / mean squared error).
// Identical buffers return 99 rather than dividing by zero. Example: a mean squared error of
// 65.025 gives 10 log10(1000) = 30 dB, the threshold the JPEG round trip must beat.
f64 Psnr(const u8* a, const u8* b, size_t count) {
    f64 sum = 0;
    for (size_t i = 0; i < count; ++i) sum += f64(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / f64(count)));
}

}  // namespace

TEST_F(CodecTest, RegistrationLinesAndOrder) {
    // SetUp already registered quietly; clearing first lets this verbose registration write its
    // full sequence into the capture.
    ClearPictureCodecs();
    LogCapture log;
    RegisterPictureCodecs(true);
    // The expected text sets the registration order, and GetAt below reports the list in that same
    // order.
    EXPECT_EQ(log.Text(),
              "Beginning picture I/O codec registration sequence...\n"
              "Codec ('Small') registered successfully.\n"
              "Codec ('Jpeglib') registered successfully.\n"
              "Codec ('STB') registered successfully.\n"
              "All codec registered.\n\n");
    const zLinkedListId& codecs = GetPictureCodecs();
    ASSERT_EQ(codecs.GetCount(), 3u);
    EXPECT_EQ(codecs.GetAt(0)->id, "Small");
    EXPECT_EQ(codecs.GetAt(2)->id, "STB");
    EXPECT_EQ(FindCodec("Jpeglib")->GetDescription(), "Jpeglib read/write codec.");
    EXPECT_EQ(FindCodec("Jpeglib")->GetFlags(), 43u);
    EXPECT_EQ(FindCodec("nothing"), nullptr);

    // Reset so only output from the duplicate registration is checked. RegisterCodec still reports
    // true, yet the list keeps its three entries, FindCodec returns the first instance, and
    // nothing is logged.
    log.Reset();
    zPictureIOCodec* first = FindCodec("Small");
    EXPECT_TRUE(RegisterCodec(new zPictureIOSmallCodec, true));  // the duplicate is dropped
    EXPECT_EQ(codecs.GetCount(), 3u);
    EXPECT_EQ(FindCodec("Small"), first);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(CodecTest, ColourJpegIsDecodedBySmall) {
    JpegFixtureOptions o;
    o.width = 33;
    o.height = 17;
    // Sampling factors of 2 x 2 give 4:2:0 chroma. Neither 33 nor 17 is a multiple of the 16-pixel
    // MCU, so partial blocks on both edges get decoded.
    o.lumaHorizontal = 2;
    o.lumaVertical = 2;
    const std::vector<u8> file = MakeJpegFixture(o);
    WriteFile("photo.jpg", file);
    LogCapture log;
    zPicture picture;
    ASSERT_TRUE(picture.Load("photo.jpg"));
    // Nothing logged means no codec reported a refusal before the one that decoded the file.
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(picture.GetName(), "photo.jpg");
    EXPECT_TRUE(picture.GetFormat() == PixelFormatBGRA8);
    // Small replicates chroma where libjpeg's default smooths it: same as Small's own decode.
    u32 w, h;
    u8* pixels = nullptr;
    // Decoding the same bytes with Small directly gives an identical buffer, which shows that Load
    // used Small.
    ASSERT_TRUE(FindCodec("Small")->DecodeMemory(file.data(), file.size(), w, h, pixels));
    EXPECT_EQ(std::memcmp(pixels, picture.GetPixels(), size_t(w) * h * 4), 0);
    // FreeData releases the buffer and nulls the caller's pointer, as the next line checks.
    FindCodec("Small")->FreeData(pixels);
    EXPECT_EQ(pixels, nullptr);
    // BGRA order with opaque alpha.
    int lw, lh, lc;
    // The libjpeg reference is RGB, so the first pixel's red and blue are compared crosswise to
    // check the swap into BGRA.
    std::vector<u8> rgb = DecodeWithLibjpeg(file, &lw, &lh, &lc);
    EXPECT_EQ(picture.GetPixels()[0], rgb[2]);
    EXPECT_EQ(picture.GetPixels()[2], rgb[0]);
    EXPECT_EQ(picture.GetPixels()[3], 255);
}

TEST_F(CodecTest, JpegCutInTheMiddleOfTheScanStillGivesTheFullPicture) {
    JpegFixtureOptions o;
    o.width = 64;
    o.height = 48;
    for (bool progressive : {false, true}) {
        o.progressive = progressive;
        std::vector<u8> file = MakeJpegFixture(o);
        // Keeps the first two thirds of the file, so the entropy-coded data ends mid-scan with no
        // end marker. The loop runs once for a baseline file and once for a progressive one.
        file.resize(file.size() * 2 / 3);
        WriteFile("cut.jpg", file);
        LogCapture log;
        zPicture picture;
        ASSERT_TRUE(picture.Load("cut.jpg")) << progressive;
        EXPECT_EQ(log.Text(), "") << progressive;  // decoded by Small, nothing else tried
        EXPECT_EQ(picture.GetWidth(), 64u);
        EXPECT_EQ(picture.GetHeight(), 48u);
        EXPECT_TRUE(picture.GetFormat() == PixelFormatBGRA8);
        // Starting at 3 and stepping by 4 visits only alpha bytes. Rows the cut file no longer
        // holds are still allocated and opaque.
        for (u64 i = 3; i < picture.GetBufferSize(); i += 4) ASSERT_EQ(picture.GetPixels()[i], 255) << i;
    }
}

TEST_F(CodecTest, GreyscaleJpegFallsThroughToJpeglibAsGrey) {
    JpegFixtureOptions o;
    // One component makes Small refuse with its RGB-only message, and Load then goes on to
    // Jpeglib, which succeeds.
    o.components = 1;
    const std::vector<u8> file = MakeJpegFixture(o);
    WriteFile("grey.jpg", file);
    LogCapture log;
    zPicture picture;
    ASSERT_TRUE(picture.Load("grey.jpg"));
    EXPECT_EQ(log.Text(), "[!] Small JPEG interface only implements RGB (3 components) decoding!\n");
    int w, h, c;
    std::vector<u8> grey = DecodeWithLibjpeg(file, &w, &h, &c);
    ASSERT_EQ(picture.GetWidth(), u32(w));
    // Each grey sample is copied into B, G and R with opaque alpha, and must match libjpeg's grey
    // output byte for byte.
    for (int i = 0; i < w * h; ++i) {
        const u8* p = picture.GetPixels() + i * 4;
        ASSERT_EQ(p[0], grey[i]) << i;
        ASSERT_EQ(p[1], grey[i]) << i;
        ASSERT_EQ(p[2], grey[i]) << i;
        ASSERT_EQ(p[3], 255) << i;
    }
}

TEST_F(CodecTest, PngGoesToStb) {
    // Small stays silent on PNG data (see SmallCodecMessages), so the log stays empty while STB
    // decodes it.
    const std::vector<u8> png = MakePng(3, 2);
    WriteFile("a.png", png);
    LogCapture log;
    zPicture picture;
    ASSERT_TRUE(picture.Load("a.png"));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(picture.GetWidth(), 3u);
    EXPECT_EQ(picture.GetHeight(), 2u);
    // Pixel 1 was R, G, B, A = 28, 35, 42, 49; BGRA now.
    const u8* p = picture.GetPixels() + 4;
    EXPECT_EQ(std::vector<u8>(p, p + 4), (std::vector<u8>{42, 35, 28, 49}));
}

TEST_F(CodecTest, MissingAndUnknownFiles) {
    LogCapture log;
    zPicture picture;
    // A missing file fails without a log line and without setting the picture's name.
    EXPECT_FALSE(picture.Load("missing.png"));
    EXPECT_EQ(log.Text(), "");
    EXPECT_TRUE(picture.GetName().IsEmpty());

    std::vector<u8> noise(16);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = u8(i * 37 + 11);
    WriteFile("x.bin", noise);
    // No registered codec accepts these 16 bytes, so Load logs the generic refusal. Unlike the
    // missing file, the name is still recorded.
    EXPECT_FALSE(picture.Load("x.bin"));
    EXPECT_EQ(log.Text(), "[!] No picture decoder for 'x.bin'.\n");
    EXPECT_EQ(picture.GetName(), "x.bin");
}

TEST_F(CodecTest, TgaFilesComeFirstThroughTheFileRoad) {
    zPicture picture;
    // Fill takes floats in 0..1. The TGA read back and converted to RGBA8 must equal the original,
    // so the TGA save loses nothing.
    ASSERT_TRUE(picture.Allocate(3, 2, PixelFormatRGBA8));
    ASSERT_TRUE(picture.Fill(1, 0.5f, 0.25f, 1));
    ASSERT_TRUE(SaveTGA("out.tga", picture));
    // SaveTGA takes its path and picture in either order, and both overloads must write identical
    // bytes.
    ASSERT_TRUE(SaveTGA(picture, "again.tga"));
    EXPECT_EQ(ReadFile("out.tga"), ReadFile("again.tga"));
    zPicture loaded;
    ASSERT_TRUE(loaded.Load("out.tga"));
    ASSERT_TRUE(loaded.Convert(PixelFormatRGBA8));
    EXPECT_TRUE(loaded.Equals(picture));

    LogCapture log;
    // A missing parent directory makes the save fail and log. find is used because other lines may
    // come before this one.
    EXPECT_FALSE(SaveTGA("no/such/dir/out.tga", picture));
    EXPECT_NE(log.Text().find("[!] Cannot write to 'no/such/dir/out.tga'.\n"), std::string::npos);
}

TEST_F(CodecTest, SavePictureWithJpeglibIsProgressiveAndFaithful) {
    zPicture picture;
    // The gradient is blue (x + y) x 2, green y x 5 and red x x 4. The maxima 220, 235 and 252
    // keep every value below 256, so nothing wraps.
    ASSERT_TRUE(picture.Allocate(64, 48, PixelFormatBGRA8));
    for (u32 y = 0; y < 48; ++y)
        for (u32 x = 0; x < 64; ++x) {
            u8* p = picture.GetPixels() + (y * 64 + x) * 4;
            p[0] = u8((x + y) * 2);
            p[1] = u8(y * 5);
            p[2] = u8(x * 4);
            p[3] = 255;
        }
    ASSERT_TRUE(SavePicture("Jpeglib", picture, "out.jpg"));
    const std::vector<u8> file = ReadFile("out.jpg");
    ASSERT_GT(file.size(), 4u);
    // 0xFF 0xD8 is the JPEG start-of-image marker. The loop below looks for 0xFF 0xC2, the
    // progressive frame header.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xD8);
    bool progressive = false;
    for (size_t i = 0; i + 1 < file.size(); ++i) progressive |= file[i] == 0xFF && file[i + 1] == 0xC2;
    EXPECT_TRUE(progressive);
    zPicture back;
    ASSERT_TRUE(back.Load("out.jpg"));
    // Compares all 12,288 bytes, alpha included. Above 30 dB means a mean squared error under
    // about 65 per byte.
    EXPECT_GT(Psnr(back.GetPixels(), picture.GetPixels(), back.GetBufferSize()), 30.0);

    // Small only decodes, so saving through it fails. An unknown codec id fails too and creates no
    // file.
    EXPECT_FALSE(SavePicture("Small", picture, "small.jpg"));  // read-only codec
    EXPECT_FALSE(SavePicture("Nope", picture, "nope.jpg"));
    EXPECT_FALSE(std::filesystem::exists("nope.jpg"));
}

// A picture saved onto a nearly full disk, or over a file its user may not
// write, fails and leaves the old file whole; a TGA cut at 4,096 of its
// 4,114 bytes (the last ones failing only at the close) is no success.
TEST_F(CodecTest, FailedSaveKeepsTheOldFile) {
    // A 32 x 32 RGBA picture holds 4,096 pixel bytes. Filling them with linear congruential noise
    // keeps the JPEG above the 512-byte cap, as the retry's size check confirms.
    zPicture picture;
    ASSERT_TRUE(picture.Allocate(32, 32, PixelFormatRGBA8));
    u32 seed = 3;
    for (u32 i = 0; i < picture.GetBufferSize(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        picture.GetPixels()[i] = u8(seed >> 24);
    }
    const std::vector<u8> old = {'o', 'l', 'd'};
    // Each row pairs a file-size limit and a file mode with its expected log line. Full-disk rows
    // keep write permission and read-only rows lift the limit, so each row fails for a single
    // reason.
    const struct {
        const char* name;
        const char* path;
        bool tga;
        rlim_t limit;
        mode_t mode;
        const char* line;
    } cases[] = {
        {"TGA on a full disk", "full.tga", true, 4096, 0644, "[!] Failed to write 'full.tga': File too large.\n"},
        {"JPEG on a full disk", "full.jpg", false, 512, 0644, "[!] Failed to write 'full.jpg': File too large.\n"},
        {"TGA over a read-only file", "ro.tga", true, RLIM_INFINITY, 0444,
         "[!] Cannot write 'ro.tga': Permission denied.\n"},
        {"JPEG over a read-only file", "ro.jpg", false, RLIM_INFINITY, 0444,
         "[!] Cannot write 'ro.jpg': Permission denied.\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WriteFile(row.path, old);
        ASSERT_EQ(chmod(row.path, row.mode), 0);
        LogCapture log;
        bool saved = true;
        {
            // The block limits the FileSizeLimit to the failing save, so the log checks and the
            // retry below run without it.
            FileSizeLimit limit(row.limit);
            ASSERT_TRUE(limit.IsSet());
            saved = row.tga ? SaveTGA(row.path, picture) : SavePicture("Jpeglib", picture, row.path);
        }
        EXPECT_FALSE(saved);
        // The old bytes must survive, and no leftover path.part may remain, whichever step failed.
        EXPECT_EQ(ReadFile(row.path), old);
        EXPECT_FALSE(std::filesystem::exists(std::string(row.path) + ".part"));
        EXPECT_NE(log.Text().find(row.line), std::string::npos) << log.Text();
        // Restores write permission so the retry can replace the file.
        chmod(row.path, 0644);
        // With room, the same save replaces the file.
        EXPECT_TRUE(row.tga ? SaveTGA(row.path, picture) : SavePicture("Jpeglib", picture, row.path));
        // A size over 512 bytes shows the retry wrote more than the capped JPEG attempt could.
        EXPECT_GT(ReadFile(row.path).size(), 512u);
    }
}

TEST_F(CodecTest, JpeglibEncodeNeverEndsTheProcessRegression) {
    // Files over 500000 bytes used to hit libjpeg's default error exit.
    const u32 width = 1600, height = 1200;
    std::vector<u8> noise(size_t(width) * height * 3);
    u32 seed = 7;
    for (u8& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = u8(seed >> 24);
    }
    std::vector<u8> file;
    ASSERT_TRUE(zPictureIOJpeglibCodec::EncodeMemory(width, height, noise.data(), 60, file));
    EXPECT_GT(file.size(), 500000u);
    // A libjpeg error comes back as false.
    LogCapture log;
    const u8 row[3] = {0, 0, 0};
    // A width of 70,000 does not fit the 16-bit width field of a JPEG frame header, so libjpeg
    // raises an error. The codec must turn that into false plus a log line naming the size.
    EXPECT_FALSE(zPictureIOJpeglibCodec::EncodeMemory(70000, 1, row, 60, file));
    EXPECT_EQ(log.Text(), "[!] Jpeglib: failed to compress a picture of 70000x1.\n");
}

TEST_F(CodecTest, JpeglibDecodesAsLibjpegDoesIntoBgra) {
    // Heights past the rows one read call takes, odd sizes, every layout.
    struct Case {
        const char* name;
        int width, height, components, horizontal, vertical;
        bool progressive;
    } cases[] = {
        {"1x1", 1, 1, 3, 1, 1, false},
        {"4:4:4", 37, 41, 3, 1, 1, false},
        {"4:2:0", 45, 53, 3, 2, 2, false},
        {"4:2:2", 30, 17, 3, 2, 1, false},
        {"progressive 4:2:0", 67, 35, 3, 2, 2, true},
        {"grey", 23, 40, 1, 1, 1, false},
        {"progressive grey", 9, 19, 1, 1, 1, true},
    };
    zPictureIOCodec* codec = FindCodec("Jpeglib");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // JpegLayout takes size, component count, luma sampling factors and progressive mode. The
        // reference decode uses libjpeg's default settings with RGB output.
        const std::vector<u8> file =
            MakeJpegFixture(JpegLayout(c.width, c.height, c.components, c.horizontal, c.vertical, c.progressive));
        int w = 0, h = 0;
        const std::vector<u8> rgb = DecodeWithLibjpegDefaultsAsRgb(file, &w, &h);
        u32 width = 0, height = 0;
        u8* pixels = nullptr;
        ASSERT_TRUE(codec->DecodeMemory(file.data(), file.size(), width, height, pixels));
        ASSERT_EQ(width, u32(w));
        ASSERT_EQ(height, u32(h));
        // Every pixel must equal libjpeg's output with red and blue swapped and alpha forced to
        // 255.
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(pixels[4 * i], rgb[3 * i + 2]) << i;
            ASSERT_EQ(pixels[4 * i + 1], rgb[3 * i + 1]) << i;
            ASSERT_EQ(pixels[4 * i + 2], rgb[3 * i]) << i;
            ASSERT_EQ(pixels[4 * i + 3], 255) << i;
        }
        codec->FreeData(pixels);
    }
}

TEST_F(CodecTest, JpeglibRefusesBadFiles) {
    zPictureIOCodec* codec = FindCodec("Jpeglib");
    u32 w = 0, h = 0;
    u8* pixels = nullptr;
    // Begins like a PNG signature, so no JPEG start-of-image marker is present.
    const std::vector<u8> notJpeg = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(codec->DecodeMemory(notJpeg.data(), notJpeg.size(), w, h, pixels));
    // Start-of-image followed by a frame header cut after its length field. Decoding must fail and
    // leave the output pointer null.
    const std::vector<u8> soiOnly = {0xFF, 0xD8, 0xFF, 0xC0, 0, 3};
    EXPECT_FALSE(codec->DecodeMemory(soiOnly.data(), soiOnly.size(), w, h, pixels));
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(CodecTest, SmallCodecMessages) {
    zPictureIOCodec* codec = FindCodec("Small");
    struct Case {
        const char* name;
        std::vector<u8> file;
        const char* log;
    };
    std::vector<Case> cases;
    JpegFixtureOptions plain;
    // Patches the first baseline frame header (0xFF 0xC0). Bytes i+5..i+6 hold the height and
    // i+7..i+8 the width, big endian.
    std::vector<u8> wide = MakeJpegFixture(plain);
    for (size_t i = 0; i + 1 < wide.size(); ++i)
        if (wide[i] == 0xFF && wide[i + 1] == 0xC0) {
            wide[i + 7] = 0x20;  // width 8193
            wide[i + 8] = 0x01;
            break;
        }
    cases.push_back({"width 8193", wide, "[!] Small JPEG decoder failed (begin)! Error status: -207.\n"});
    JpegFixtureOptions cmyk;
    cmyk.components = 4;
    // Four components trigger the same RGB-only refusal as grey.
    cases.push_back({"CMYK", MakeJpegFixture(cmyk), "[!] Small JPEG interface only implements RGB (3 components) decoding!\n"});
    {
        // The second restart marker is gone: the first MCU row already fails.
        const std::vector<u8> file = MakeJpegFixture([] {
            JpegFixtureOptions o;
            o.restartInterval = 1;
            o.width = 64;
            o.height = 16;
            return o;
        }());
        std::vector<u8> early;
        // Short-circuit evaluation means seen counts only restart markers (0xFF 0xD0 to 0xD7). The
        // first is kept, and both bytes of every later one are skipped through ++i and continue.
        int seen = 0;
        for (size_t i = 0; i < file.size(); ++i) {
            if (file[i] == 0xFF && i + 1 < file.size() && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7 && seen++ > 0) {
                ++i;
                continue;
            }
            early.push_back(file[i]);
        }
        cases.push_back({"no row decoded", early, "[!] Small JPEG decoder failed (decode)! Error status: -228.\n"});
    }
    // Small rejects PNG data without logging anything, which lets PNG files reach STB with a clean
    // log.
    cases.push_back({"PNG", MakePng(2, 2), ""});
    for (const Case& c : cases) {
        LogCapture log;
        u32 w = 0, h = 0;
        u8* pixels = nullptr;
        // Every case must fail, leave the output null and log exactly its expected line.
        EXPECT_FALSE(codec->DecodeMemory(c.file.data(), c.file.size(), w, h, pixels)) << c.name;
        EXPECT_EQ(pixels, nullptr) << c.name;
        EXPECT_EQ(log.Text(), c.log) << c.name;
    }
}

// A 64 x 64 JPEG with a restart marker after every MCU whose markers from the
// tenth on are gone: the first MCU row decodes, the second fails with -228.
std::vector<u8> JpegLosingItsRestartMarkers(std::vector<u8>* whole = nullptr) {
    // Restart after every MCU on a 64 x 64 picture. The caller can ask for the unmodified file to
    // use as a reference.
    JpegFixtureOptions restart;
    restart.restartInterval = 1;
    restart.width = 64;
    restart.height = 64;
    std::vector<u8> file = MakeJpegFixture(restart);
    if (whole) *whole = file;
    std::vector<u8> stripped;
    int seen = 0;
    for (size_t i = 0; i < file.size(); ++i) {
        // seen++ > 8 keeps markers 0 to 8, the first nine, and drops every later one, two bytes
        // each.
        if (file[i] == 0xFF && i + 1 < file.size() && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7 && seen++ > 8) {
            ++i;
            continue;
        }
        stripped.push_back(file[i]);
    }
    return stripped;
}

TEST_F(CodecTest, SmallDeliversTheRowsDecodedBeforeAnError) {
    std::vector<u8> whole;
    const std::vector<u8> stripped = JpegLosingItsRestartMarkers(&whole);
    {
        // Drives the decoder directly. decode_into returns 0 for each row delivered, so rows
        // counts rows up to the first failure.
        jpeg_decoder_memory_stream stream(stripped.data(), stripped.size());
        jpeg_decoder decoder(&stream);
        ASSERT_EQ(decoder.begin_decoding(), 0);
        std::vector<u8> line(64 * 4);
        int rows = 0;
        while (decoder.decode_into(line.data()) == 0) ++rows;
        ASSERT_EQ(rows, 8) << "the fixture stops after its first MCU row";
        ASSERT_EQ(decoder.get_error_code(), -228);
    }
    zPictureIOCodec* codec = FindCodec("Small");
    u32 w = 0, h = 0, fullW = 0, fullH = 0;
    u8* full = nullptr;
    // The intact file decodes fully and is the reference for the rows decoded before the error.
    ASSERT_TRUE(codec->DecodeMemory(whole.data(), whole.size(), fullW, fullH, full));
    LogCapture log;
    u8* pixels = nullptr;
    // Despite the decode error, Small reports success, logs nothing and gives the full 64 x 64
    // size.
    ASSERT_TRUE(codec->DecodeMemory(stripped.data(), stripped.size(), w, h, pixels));
    EXPECT_EQ(log.Text(), "");
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 64u);
    const size_t pitch = 64 * 4;
    // The first 8 rows, 8 x 256 bytes, must match the intact decode.
    EXPECT_EQ(std::memcmp(pixels, full, 8 * pitch), 0) << "the rows decoded";
    // Every later pixel must have zero colour bytes and alpha 255, because the decoder never
    // produced those rows.
    for (size_t i = 8 * pitch; i < 64 * pitch; i += 4) {
        ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << i;
        ASSERT_EQ(pixels[i + 3], 255) << i;
    }
    codec->FreeData(pixels);
    codec->FreeData(full);

    // Through the file road, as textures and scripts load it.
    WriteFile("cut.jpg", stripped);
    zPicture picture;
    ASSERT_TRUE(picture.Load("cut.jpg"));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(picture.GetWidth(), 64u);
    EXPECT_EQ(picture.GetHeight(), 64u);
}

// A small colour JPEG whose frame header claims 8192 x 8192: the decoder
// starts on it, and the codec's 256 MB output buffer is the first large
// allocation.
std::vector<u8> LargestJpegHeader() {
    std::vector<u8> file = MakeJpegFixture(JpegFixtureOptions());
    // The condition i + 8 < size keeps all four patched bytes inside the file.
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = 0x20; // height 8192
            file[i + 6] = 0x00;
            file[i + 7] = 0x20; // width 8192
            file[i + 8] = 0x00;
            break;
        }
    return file;
}

// Run only by SmallCodecOutOfMemoryMessageHasNoLineEnd, in a process whose
// allocator refuses the output buffer.
TEST_F(CodecTest, DISABLED_SmallCodecOutOfMemoryChild) {
    // 8192 x 8192 at 4 bytes per pixel is 268,435,456 bytes, far over the 64 MB allocation cap the
    // parent test sets, so the output buffer is refused.
    const std::vector<u8> file = LargestJpegHeader();
    LogCapture log;
    u32 w = 0, h = 0;
    u8* pixels = nullptr;
    EXPECT_FALSE(FindCodec("Small")->DecodeMemory(file.data(), file.size(), w, h, pixels));
    EXPECT_EQ(pixels, nullptr);
    // The failure message has no line end, so the capture shows nothing until the line end
    // appended below completes it.
    EXPECT_EQ(log.Text(), "") << "the message waits for a line end";
    GetLog() << " [next]\n";
    EXPECT_EQ(log.Text(), "[!] Small JPEG decoder failed to allocate output buffer! [next]\n");
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(CodecTest, SmallCodecOutOfMemoryMessageHasNoLineEnd) {
    // The sanitizer's allocator gives null past max_allocation_size_mb.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(inherited ? inherited : "") + ":allocator_may_return_null=1:max_allocation_size_mb=64";
    // Re-runs this same binary through /proc/self/exe, selecting only the disabled child test and
    // sending its output to child.log.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "ASAN_OPTIONS='" + options + "' '" + self +
        "' --gtest_also_run_disabled_tests"
        " --gtest_filter=CodecTest.DISABLED_SmallCodecOutOfMemoryChild > child.log 2>&1";
    // A status of 0 means the shell ran the child and it exited with 0, so the child test passed.
    // Otherwise child.log is printed to show why it failed.
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(std::ifstream("child.log").rdbuf()),
                                        {});
}
#endif

TEST_F(CodecTest, StbRefusesPicturesPastTheCap) {
    std::vector<u8> png = MakePng(1, 1);
    // IHDR width at offset 16, big endian: 20000.
    png[16] = 0;
    png[17] = 0;
    png[18] = 0x4e;
    png[19] = 0x20;
    u32 w = 0, h = 0;
    u8* pixels = nullptr;
    // STB must refuse the declared width and leave the output null.
    EXPECT_FALSE(FindCodec("STB")->DecodeMemory(png.data(), png.size(), w, h, pixels));
    EXPECT_EQ(pixels, nullptr);
}

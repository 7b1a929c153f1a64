/*
 * Tests raster fonts, the window-system font functions and the shipped profiler font, each loaded
 * from files the test places with PutMemoryFile and checked through their getters and the log text
 * LogCapture collects. Raster descriptions are built as text by Glyph and Description, so each
 * case differs from a good description in one tag. Both fixtures call FileSystemReset before and
 * after every test. The font-system fixture also reads the DejaVu font from the host in each SetUp
 * and shuts the font system down in TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "io/file_road.h"
#include "render/texture.h"
#include "tests/support/log_capture.h"
#include "tests/support/memory_files.h"
#include "ui/font_system.h"
#include "script/script_kind.h"
#include "script/script_object.h"
#include "ui/raster_font.h"

namespace {

// The font the fonts-dejavu-core package installs; the tests hand it to the
// font system as "default.ttf".
const char* const SystemFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads a host file whole, in binary; a file that cannot be opened gives an empty string, which
// FontSystemFixture turns into a failed assertion.
std::string ReadHostFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A 2 x 2 uncompressed 32-bit TGA.
std::string SmallTga() {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 32;
    bytes[17] = 0x28;
    // The 16 bytes after the 18-byte header are the 2 x 2 pixels at 4 bytes each, all set to 0x7F.
    bytes.append(16, '\x7f');
    return bytes;
}

// Every glyph shares the same U, V, W, H and offsets; only the ID, page and step vary. to_string
// prints a float with six decimals, so a step of 4.0f appears as <Step=4.000000>.
std::string Glyph(int id, int page, float step) {
    return "<Char=<Id=" + std::to_string(id) + "><U=0.5><V=0.25><W=8><H=12.0><OffsetU=1.0><OffsetV=-2.0><Step=" +
           std::to_string(step) + "><Page=" + std::to_string(page) + ">>";
}

// Header tags go inside <Common=...> and the glyph records follow it inside <Font=...>; the
// "missing header" case writes its text by hand so that Common is left out.
std::string Description(const std::string& header, const std::string& glyphs) {
    return "<ZML=1.0>\n<Font=<Common=" + header + ">" + glyphs + ">\n";
}

struct RasterFontFixture : ::testing::Test {
    void SetUp() override { FileSystemReset(); }
    void TearDown() override { FileSystemReset(); }
    zEngine engine;
};

struct FontSystemFixture : ::testing::Test {
    void SetUp() override {
        FileSystemReset();
        const std::string bytes = ReadHostFile(SystemFontPath);
        // A fatal failure in SetUp keeps the test body from running, and the message names the
        // package to install.
        ASSERT_FALSE(bytes.empty()) << SystemFontPath << " (package fonts-dejavu-core)";
        font = bytes;
    }
    void TearDown() override {
        // Shuts the font system down before the reset, so the next test starts with the system
        // down, which the open tests check first.
        FontSystemShutdown();
        FileSystemReset();
    }
    std::string font;
};

} // namespace

// Each case places f.zml afresh and loads it into a new font while a LogCapture collects the log.
// The log is checked with find, so other lines may appear, and an empty expected log matches any
// text.
TEST_F(RasterFontFixture, DescriptionTable) {
    struct Case {
        const char* name;
        std::string file;
        bool loads;
        const char* log; // expected in the log
        int glyph;       // a character to look up, -1 for none
        bool glyphPresent;
    };
    const std::string space = Glyph(32, 0, 4.0f);
    // The bad IDs look up the byte they would wrap to (-1 as u8 is 255, and 256 as u8 is 0), so
    // those cases check that neither glyph was stored under a wrapped ID.
    const Case cases[] = {
        {"good", Description("<Height=16.0><BaseLine=12.0>", space + Glyph(65, 0, 9.0f)), true, "", 'A', true},
        {"page past the count",
         Description("<PageCount=2>", space + Glyph(65, 2, 9.0f)),
         true,
         "[*] Invalid glyph page in font 'f.zml' (Glyph #65), skipping.\n",
         'A',
         false},
        {"negative page",
         Description("", space + Glyph(66, -1, 9.0f)),
         true,
         "[*] Invalid glyph page in font 'f.zml' (Glyph #66), skipping.\n",
         'B',
         false},
        {"negative id", Description("", space + Glyph(-1, 0, 9.0f)), true,
         "[*] Glyph with no or invalid ID in font 'f.zml', skipping.\n", 255, false},
        {"id 256", Description("", space + Glyph(256, 0, 9.0f)), true,
         "[*] Glyph with no or invalid ID in font 'f.zml', skipping.\n", 0, false},
        {"id not an integer", Description("", space + "<Char=<Id=\"A\"><Step=1.0>>"), true,
         "[*] Glyph with no or invalid ID in font 'f.zml', skipping.\n", 'A', false},
        {"no id", Description("", space + "<Char=<Step=1.0>>"), true,
         "[*] Glyph with no or invalid ID in font 'f.zml', skipping.\n", -1, false},
        {"no space", Description("", Glyph(65, 0, 9.0f)), true, "[*] No space character in font 'f.zml'.\n", 'A', true},
        {"unknown header tag", Description("<Kerning=1>", space), true,
         "[*] Unexpected tag in font description header ('Kerning').\n", ' ', true},
        {"missing header", "<ZML=1.0>\n<Font=" + space + ">\n", false,
         "[!] Missing base tag in font description ('f.zml').\n", -1, false},
        {"negative page count", Description("<PageCount=-1>", space), false,
         "[!] Invalid page count in font 'f.zml' (-1).\n", -1, false},
        {"huge page count", Description("<PageCount=100000000>", space), false,
         "[!] Invalid page count in font 'f.zml' (100000000).\n", -1, false},
        {"not ZML", "Font", false, "[!] Failed to load raster font description file 'f.zml'.\n", -1, false},
    };
    for (const Case& c : cases) {
        PutMemoryFile("f.zml", c.file);
        zRasterFont font(&engine);
        LogCapture log;
        EXPECT_EQ(font.Load("f.zml"), c.loads) << c.name;
        EXPECT_NE(log.Text().find(c.log), std::string::npos) << c.name << ":\n" << log.Text();
        // A glyph of -1 skips the lookup for cases with no character to check.
        if (c.glyph >= 0) {
            EXPECT_EQ(font.GetGlyph(u8(c.glyph)) != nullptr, c.glyphPresent) << c.name;
        }
        // The name is checked only for fonts that loaded.
        if (c.loads) {
            EXPECT_EQ(font.GetName(), "f.zml") << c.name;
        }
    }
}

TEST_F(RasterFontFixture, GlyphRecordsAndWidths) {
    PutMemoryFile("f.zml", Description("<Height=16><BaseLine=12.5>",
                                       Glyph(32, 0, 4.0f) + Glyph('a', 0, 7.0f) + Glyph('b', 0, 9.5f) +
                                           Glyph('c', 0, 3.0f) + Glyph('d', 0, 2.0f)));
    zRasterFont font(&engine);
    ASSERT_TRUE(font.Load("f.zml"));
    // The header gave Height as the whole number 16, which reads as 16.0f.
    EXPECT_EQ(font.GetHeight(), 16.0f);
    EXPECT_EQ(font.GetBaseLine(), 12.5f);
    const zRasterGlyph* a = font.GetGlyph('a');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->u, 0.5f);
    EXPECT_EQ(a->v, 0.25f);
    EXPECT_EQ(a->w, 8.0f);
    EXPECT_EQ(a->h, 12.0f);
    EXPECT_EQ(a->offsetU, 1.0f);
    EXPECT_EQ(a->offsetV, -2.0f);
    EXPECT_EQ(a->step, 7.0f);
    EXPECT_EQ(font.GetGlyph('z'), nullptr);

    struct Width {
        const char* text;
        f32 line;
        f32 widest;
    };
    // Steps are 4 for space, 7 for a, 9.5 for b, 3 for c and 2 for d; z has no glyph and adds
    // nothing. GetLineWidth measures up to the first line feed, and GetTextWidth measures the
    // widest line. So "cd\nab a" gives 3 + 2 = 5 and 7 + 9.5 + 4 + 7 = 27.5, and "\nb" gives 0 for
    // its empty first line and 9.5 as its widest.
    const Width widths[] = {
        {"ab\ncd", 16.5f, 16.5f}, {"cd\nab a", 5.0f, 27.5f}, {"", 0.0f, 0.0f},
        {"a\n", 7.0f, 7.0f},     {"zz", 0.0f, 0.0f},          {"\nb", 0.0f, 9.5f},
    };
    for (const Width& w : widths) {
        EXPECT_EQ(font.GetLineWidth(w.text), w.line) << w.text;
        EXPECT_EQ(font.GetTextWidth(w.text), w.widest) << w.text;
    }
    // The second argument is a start index: from index 1, "ab" measures only b, which is 9.5.
    EXPECT_EQ(font.GetLineWidth("ab", 1), 9.5f);
    EXPECT_EQ(font.GetLineWidth("ab", 50), 0.0f) << "a start past the end reads nothing";

    font.Clear();
    EXPECT_EQ(font.GetGlyph('a'), nullptr);
    EXPECT_EQ(font.GetPageCount(), 0u);
}

TEST_F(RasterFontFixture, PagesComeFromTheTextureCache) {
    // The glyph's page 1 is valid because the header declares two pages; the name checks below
    // show the pages are read from f_00.tga and f_01.tga beside the description.
    PutMemoryFile("fonts/f.zml", Description("<PageCount=2>", Glyph(32, 1, 4.0f)));
    PutMemoryFile("fonts/f_00.tga", SmallTga());
    PutMemoryFile("fonts/f_01.tga", SmallTga());
    // The font is built without an engine, and the engine is passed to Load instead.
    zRasterFont font(nullptr);
    ASSERT_TRUE(font.Load("fonts/f.zml", &engine));
    ASSERT_EQ(font.GetPageCount(), 2u);
    zTexture* first = font.GetPageTexture(0);
    zTexture* second = font.GetPageTexture(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->GetName().CStr(), nullptr);
    EXPECT_NE(std::string(first->GetName().CStr()).find("f_00.tga"), std::string::npos) << first->GetName().CStr();
    EXPECT_NE(std::string(second->GetName().CStr()).find("f_01.tga"), std::string::npos) << second->GetName().CStr();
    // SmallTga is 2 pixels wide.
    EXPECT_EQ(first->GetWidth(), 2u);
    // Indexes past the page count, or below zero, give null rather than a texture.
    EXPECT_EQ(font.GetPageTexture(2), nullptr);
    EXPECT_EQ(font.GetPageTexture(-1), nullptr);
    // The font and the cache each hold a reference.
    EXPECT_EQ(first->GetRefCount(), 2u);
    font.Clear();
    EXPECT_EQ(first->GetRefCount(), 1u);
}

TEST_F(FontSystemFixture, OpensWithTheDefaultFontAndLoadsFontsOnce) {
    PutMemoryFile("default.ttf", font);
    PutMemoryFile("other.ttf", font);
    // Before FontSystemOpen there is no default font, and loading gives null.
    EXPECT_EQ(FontSystemGetDefaultFont(), nullptr);
    EXPECT_EQ(FontSystemLoadFont("other.ttf"), nullptr) << "system down";
    ASSERT_TRUE(FontSystemOpen());
    EXPECT_TRUE(FontSystemOpen()) << "a second open keeps the system";
    zWindowSystemFont* defaultFont = FontSystemGetDefaultFont();
    ASSERT_NE(defaultFont, nullptr);
    EXPECT_EQ(FontSystemGetFontCount(), 0u) << "the default font is not registered";

    LogCapture log;
    zWindowSystemFont* other = FontSystemLoadFont("other.ttf");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(log.Text(), "Font 'other.ttf' loaded as 'other.ttf'.\n");
    EXPECT_TRUE(other->UsesKerning());
    // A second load of a name that is already loaded gives null, while FindFont still returns the
    // first load.
    EXPECT_EQ(FontSystemLoadFont("other.ttf"), nullptr);
    EXPECT_EQ(FontSystemFindFont("other.ttf"), other);
    // Unknown names and null both fall back to the default font.
    EXPECT_EQ(FontSystemFindFont("Nope"), defaultFont);
    EXPECT_EQ(FontSystemFindFont(nullptr), defaultFont);

    log.Reset();
    PutMemoryFile("broken.ttf", "not a font at all");
    // A file that is not a font and a file that was never placed both log the same failure
    // message.
    EXPECT_EQ(FontSystemLoadFont("broken.ttf"), nullptr);
    EXPECT_EQ(FontSystemLoadFont("missing.ttf"), nullptr);
    EXPECT_EQ(log.Text(), "[!] Failed to open font file 'broken.ttf'.\n[!] Failed to open font file 'missing.ttf'.\n");

    // ClearFonts drops the loaded fonts but keeps the default and leaves the system up, so the
    // cleared name now finds the default.
    FontSystemClearFonts();
    EXPECT_EQ(FontSystemGetFontCount(), 0u);
    EXPECT_EQ(FontSystemGetDefaultFont(), defaultFont);
    EXPECT_TRUE(FontSystemIsUp());
    EXPECT_EQ(FontSystemFindFont("other.ttf"), defaultFont);

    FontSystemShutdown();
    EXPECT_FALSE(FontSystemIsUp());
    EXPECT_EQ(FontSystemGetDefaultFont(), nullptr);
}

TEST_F(FontSystemFixture, OpenWithoutDefaultFontFails) {
    LogCapture log;
    // No default.ttf was placed in this test, so opening fails and the system stays down.
    EXPECT_FALSE(FontSystemOpen());
    EXPECT_NE(log.Text().find("[!] Failed to open default system font.\n"), std::string::npos) << log.Text();
    EXPECT_FALSE(FontSystemIsUp());
    EXPECT_EQ(FontSystemGetDefaultFont(), nullptr);
}

TEST_F(FontSystemFixture, QuickMeasureSumsAdvances) {
    PutMemoryFile("default.ttf", font);
    ASSERT_TRUE(FontSystemOpen());
    zWindowSystemFont* face = FontSystemGetDefaultFont();
    ASSERT_TRUE(face->SetPixelSize(32));
    const zRect one = FontSystemMeasureText("i", face);
    const zRect two = FontSystemMeasureText("ii", face);
    const zRect tall = FontSystemMeasureText("ilH", face);
    EXPECT_EQ(one.left, 0);
    EXPECT_EQ(one.top, 0);
    EXPECT_GT(one.right, 0);
    // Advances are summed, so two i's measure twice one i, within a pixel of rounding.
    EXPECT_NEAR(two.right, 2 * one.right, 1);
    // At 32 pixels, the height of "ilH" is above 15 and no more than the pixel size.
    EXPECT_GT(tall.bottom, 15);
    EXPECT_LE(tall.bottom, 32);
    // Empty text and a null face both measure zero.
    const zRect empty = FontSystemMeasureText("", face);
    EXPECT_EQ(empty.right, 0);
    EXPECT_EQ(empty.bottom, 0);
    const zRect none = FontSystemMeasureText("abc", nullptr);
    EXPECT_EQ(none.right, 0);
}

TEST_F(RasterFontFixture, ScriptHandleThatOwnsAFontDestroysIt) {
    // The destroyer for raster-font records is registered before any record of that kind is
    // deleted.
    RegisterRasterFontScriptDestroyer();
    PutMemoryFile("f.zml", Description("", Glyph(32, 0, 4.0f)));
    auto* font = new zRasterFont(&engine);
    ASSERT_TRUE(font->Load("f.zml"));
    LogCapture log;
    // The record destroys the font with it; the leak check sees any miss.
    delete new zCObject(ScriptKindRasterFont, font, true);
    // An empty log means the deletion reported nothing.
    EXPECT_EQ(log.Text(), "");
}

// The profiler's font as the player ships it in its own data folder: every
// printable ASCII character has a glyph whose cell lies in the page, every
// visible character has ink in its cell, and no ink lies outside the cells,
// so no filtered sample of a glyph reaches another's.
TEST_F(RasterFontFixture, ShippedProfilerFontHoldsEveryPrintableCharacter) {
    // Both files are copied from the player's data folder on the host into memory files under
    // fonts/; the empty log checked below means the font loaded without warnings.
    const std::string folder = std::string(ZE_PLAYER_DATA) + "/fonts/";
    PutMemoryFile("fonts/arial.zml", ReadHostFile((folder + "arial.zml").c_str()));
    PutMemoryFile("fonts/arial_00.tga", ReadHostFile((folder + "arial_00.tga").c_str()));
    zRasterFont font(&engine);
    LogCapture log;
    ASSERT_TRUE(font.Load("fonts/arial.zml"));
    EXPECT_EQ(log.Text(), "");
    ASSERT_EQ(font.GetPageCount(), 1u);
    const zTexture* page = font.GetPageTexture(0);
    ASSERT_NE(page, nullptr);
    const u32 size = page->GetWidth();
    ASSERT_EQ(page->GetHeight(), size);
    ASSERT_GT(size, 0u);
    // Each pixel is four bytes, so the alpha of pixel x, y is byte (y * size + x) * 4 + 3 of the
    // page.
    ASSERT_EQ(page->GetFormat().GetBytesPerPixel(), 4u);
    EXPECT_GT(font.GetHeight(), 0.0f);
    EXPECT_GT(font.GetBaseLine(), 0.0f);
    EXPECT_LT(font.GetBaseLine(), font.GetHeight());

    auto alpha = [&](u32 x, u32 y) { return page->GetPixels()[(size_t(y) * size + x) * 4 + 3]; };
    std::vector<bool> inCell(size_t(size) * size, false);
    for (int character = 32; character <= 126; ++character) {
        SCOPED_TRACE(character);
        const zRasterGlyph* glyph = font.GetGlyph(u8(character));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->page, 0);
        EXPECT_GT(glyph->step, 0.0f);
        // Every glyph cell spans the font's full height.
        EXPECT_EQ(glyph->h, font.GetHeight());
        ASSERT_GE(glyph->u, 0.0f);
        ASSERT_GE(glyph->v, 0.0f);
        // Here u, v, w and h are checked as fractions of the page side. Keeping each sum within 1
        // keeps the rounded pixel bounds within the page, so the inCell and alpha indexes below
        // stay in range.
        ASSERT_LE(glyph->u + glyph->w, 1.0f);
        ASSERT_LE(glyph->v + glyph->h, 1.0f);
        // Each edge times size, rounded, gives a pixel bound: u = 0.25 on a 256-pixel page starts
        // at column 64.
        const u32 x0 = u32(std::lround(glyph->u * f32(size))), y0 = u32(std::lround(glyph->v * f32(size)));
        const u32 x1 = u32(std::lround((glyph->u + glyph->w) * f32(size)));
        const u32 y1 = u32(std::lround((glyph->v + glyph->h) * f32(size)));
        int ink = 0;
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x) {
                // Marks each pixel a glyph cell covers, for the stray count after the loop, and
                // counts the inked pixels inside this cell.
                inCell[size_t(y) * size + x] = true;
                ink += alpha(x, y) != 0;
            }
        // The space must be blank, and every other printable character must leave ink in its cell.
        if (character == ' ') {
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_GT(ink, 0);
        }
    }
    // Any inked pixel that lies outside every cell counts as stray.
    int stray = 0;
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x)
            stray += !inCell[size_t(y) * size + x] && alpha(x, y) != 0;
    EXPECT_EQ(stray, 0);
}

// Writes the seed corpus of every fuzz target: small valid files made with the
// project's own writers (and, for formats the project only reads, built here
// byte by byte), plus truncated copies. Run from the fuzz build:
//   fuzz_make_seeds fuzz/corpus
// The corpus is kept in the repository; the failing inputs that fuzz runs
// add to it are not written here.
#include <cstdio>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/render_stand_in.h"
#include "fuzz/squirrel_streams.h"
#include "io/archive.h"
#include "markup/archive_index.h"
#include "markup/math_tags.h"
#include "markup/metafile.h"
#include "markup/writer.h"
#include "picture/codec.h"
#include "picture/picture.h"
#include "picture/tga.h"
#include "render/geometry_file.h"
#include "render/shader/shader_map.h"
#include "scene/animation.h"
#include "render/curve.h"
#include "scene/camera.h"
#include "scene/item.h"
#include "scene/motion.h"
#include "tests/support/files.h"
#include "tests/support/jpeg_files.h"

namespace {

using Bytes = std::string;

// Corpus root from the command line. main sets it before any section runs, and every seed path is
// built beneath it as root/target/name.
std::filesystem::path g_root;
// Set by Fail and turned into the exit status only at the end of main, so a failing step never
// stops the later sections from writing their seeds.
bool g_failed = false;

// Reports on stderr with the tool's name in front and marks the run as failed, then returns so the
// caller carries on with whatever value it has.
void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_make_seeds: %s\n", what.c_str());
    g_failed = true;
}

// The target is the directory of one fuzz target under the root. create_directories does nothing
// when the directory already exists, so calling it for each seed is harmless. Binary mode keeps 0
// bytes and line ends as they are, and a file of the same name is overwritten. The stream state
// after the write catches both a failed open and a short write.
void WriteSeed(const char* target, const std::string& name, const Bytes& bytes) {
    std::filesystem::path directory = g_root / target;
    std::filesystem::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("cannot write " + (directory / name).string());
}

// The file's first half and its first few bytes.
void WriteTruncations(const char* target, const std::string& stem, const std::string& extension,
                      const Bytes& bytes) {
    // The half is rounded down, so a 101-byte file gives a 50-byte half.
    WriteSeed(target, stem + "-half" + extension, bytes.substr(0, bytes.size() / 2));
    // The head is 20 bytes for files of 24 bytes or more, and a third of the file below that: an
    // 18-byte file gives a 6-byte head, and a 2-byte file gives an empty one.
    WriteSeed(target, stem + "-head" + extension, bytes.substr(0, bytes.size() < 24 ? bytes.size() / 3 : 20));
}

// The file and its truncations.
void WriteWithTruncations(const char* target, const std::string& stem, const std::string& extension,
                          const Bytes& bytes) {
    // An example set of names is quad.zml, quad-half.zml and quad-head.zml, all in the same target
    // directory.
    WriteSeed(target, stem + extension, bytes);
    WriteTruncations(target, stem, extension, bytes);
}

// Writes the low 16 bits little-endian and drops any higher bits, so 0x12345 gives 0x45 then 0x23.
void PutU16(Bytes& out, u32 value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

// Written as two little-endian halves, low half first: 0x11223344 becomes 44 33 22 11.
void PutU32(Bytes& out, u32 value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Most significant byte first, as the PNG lengths and checksums below need: 13 becomes 00 00 00
// 0D.
void PutU32BigEndian(Bytes& out, u32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xFF));
}

// ZML

Bytes Serialize(const zMetafile& doc) {
    // On failure the flag is set, and the text, whatever SerializeMetafile left in it, is still
    // returned, so callers always get a string to write.
    Bytes text;
    if (!SerializeMetafile(doc, text)) Fail("cannot serialise a seed document");
    return text;
}

// One document with a tag of each value kind under Scene/Items/MItem: string, negative int, normal
// and tiny float, both booleans, a tag without a value, and a 100-byte binary block. It also has a
// second root. binaryMethod chooses how the block is encoded.
Bytes ValuesDocument(u32 binaryMethod) {
    zMetafile doc;
    doc.SetBinaryMethod(binaryMethod);
    // AddRoot and AddChild return a pointer that the next line uses to add the next level.
    zMetaTag* scene = doc.AddRoot(new zMetaTag("Scene"));
    zMetaTag* items = scene->AddChild(new zMetaTag("Items"));
    zMetaTag* item = items->AddChild(new zMetaTag("MItem"));
    // After C++ unescaping, the value holds backslash-quote pairs and a Windows-style path with
    // single backslashes.
    item->AddChild(new zMetaTag("Id", "box \\\"one\\\" C:\\data\\x.tga"));
    item->AddChild(new zMetaTag("Count", i32(-42)));
    item->AddChild(new zMetaTag("Scale", 1.5f));
    item->AddChild(new zMetaTag("Tiny", 1.0e-7f));
    item->AddChild(new zMetaTag("Visible", true));
    item->AddChild(new zMetaTag("Hidden", false));
    item->AddChild(new zMetaTag("Empty"));
    std::vector<u8> block(100);
    // The pattern wraps modulo 256. i = 0 gives 214, i = 1 gives 251, and i = 2 gives 288 - 256 =
    // 32, so the block spreads over the whole byte range.
    for (size_t i = 0; i < block.size(); ++i) block[i] = u8(i * 37 + 214);
    item->AddChild(new zMetaTag("Data", block.data(), u32(block.size())));
    doc.AddRoot(new zMetaTag("Globals", "second root"));
    return Serialize(doc);
}

void MakeZmlSeeds() {
    // The same document is written with both binary methods, so the block appears in each
    // encoding.
    WriteWithTruncations("zml", "values", ".zml", ValuesDocument(BinaryMethodYEnc));
    WriteWithTruncations("zml", "ascii-block", ".zml", ValuesDocument(BinaryMethodAscii));
    zMetafile empty;
    // A document with no roots. It is also reused below as the header that hand-written text is
    // appended to.
    WriteSeed("zml", "empty.zml", Serialize(empty));

    // Directives are only ever written by hand; they are added to writer output.
    zMetafile included;
    zMetaTag* library = included.AddRoot(new zMetaTag("Library"));
    library->AddChild(new zMetaTag("Name", "lib"));
    included.AddRoot(new zMetaTag("Version", i32(3)));
    // The serialised empty header, then hand-written text with both comment styles, a tag
    // reference inside #append, and an #include of "1.zml".
    Bytes main = Serialize(empty) + "/* comment */ <Root=\n\t<Prefix=\"ab\">\n\t<Joined=#append(<Root:Prefix;> \"x\", "
                                    "\"y\")>\n\t<Inc=#include(\"1.zml\")>\n\t// line comment\n>\n";
    // A 0 byte separates the main document from the one its #include names.
    WriteSeed("zml", "include-append.zml", main + '\0' + Serialize(included));
    // Two parts joined by a 0 byte: the first includes "1.zml" and the second includes "0.zml".
    WriteSeed("zml", "include-cycle.zml",
              Serialize(empty) + "<A=#include(\"1.zml\")>\n" + '\0' + Serialize(empty) +
                  "<B=#include(\"0.zml\")>\n");

    // Long runs, for the readers' time: a quoted run of backslashes, one of
    // escaped quotes left open, and names alike at both ends.
    WriteSeed("zml", "long-backslashes.zml",
              Serialize(empty) + "<A=\"" + Bytes(262144, '\\') + "\">\n<B=#append(\"" + Bytes(4096, '\\') + "\")>\n");
    Bytes quotes = Serialize(empty) + "<A=\"";
    // Each pass appends a backslash and a quote. That gives 131072 bytes with no bare quote before
    // the closing ">".
    for (int i = 0; i < 65536; ++i) quotes += "\\\"";
    WriteSeed("zml", "long-escaped-quotes.zml", quotes + ">\n");
    Bytes names = Serialize(empty);
    char middle[16];
    for (int i = 0; i < 8000; ++i) {
        // %08d zero-pads to eight digits, so 0 to 7999 becomes 00000000 to 00007999. The 16-byte
        // buffer holds the digits and the terminator.
        std::snprintf(middle, sizeof(middle), "%08d", i);
        // All 8000 names share the prefix Nabcdefg and the suffix zyxwvuts and differ only in the
        // eight middle digits.
        names += std::string("<Nabcdefg") + middle + "zyxwvuts>\n";
    }
    WriteSeed("zml", "long-names.zml", names);
}

// Archives

Bytes ReadStored(zFuzzRound& round, const char* path) {
    // An empty result is treated as a missing file, so a file that exists but is empty is reported
    // the same way.
    Bytes bytes = round.ReadFile(path);
    if (bytes.empty()) Fail(std::string("cannot read back ") + path);
    return bytes;
}

// Writes "a.ksa" at the given alignment with four entries: a line of text, a 300-byte run, an
// empty file and a small document. It returns the bytes. With indexPath set, the closed archive is
// reopened and its index saved there. Each call reuses the name "a.ksa", so each result must be
// read back before the next call overwrites it.
Bytes MakeArchive(zFuzzRound& round, u32 alignment, const char* indexPath) {
    zArchive archive;
    archive.SetAlignment(alignment);
    if (!archive.OpenForWriting("a.ksa")) Fail("cannot write an archive");
    Bytes text = "alpha beta gamma\n";
    Bytes repeated(300, 'r');
    archive.AddFile("a.txt", text.data(), u32(text.size()), -1);
    archive.AddFile("dir/b.bin", repeated.data(), u32(repeated.size()), 6);
    archive.AddFile("empty", "", 0, -1);
    // 10 is the length of "<ZML=1.0>\n": nine visible characters plus the newline.
    archive.AddFile("c.zml", "<ZML=1.0>\n", 10, 9);
    // Close comes before the reread, so the index is taken from the finished archive.
    archive.Close();
    if (indexPath) {
        zArchive reread;
        if (!reread.OpenForReading("a.ksa") || !reread.SaveIndex(indexPath)) Fail("cannot write an index");
    }
    return ReadStored(round, "a.ksa");
}

void MakeArchiveSeeds() {
    zFuzzRound round;
    // Paired with SetArchiveIndexFormat(nullptr) at the end of this function. That call runs after
    // every archive and index here is written, so later sections do not run with this format.
    InstallZmlArchiveIndex();
    WriteWithTruncations("archive_scan", "plain", ".ksa", MakeArchive(round, 0, nullptr));
    WriteWithTruncations("archive_scan", "aligned4", ".ksa", MakeArchive(round, 4, nullptr));
    // Alignments 0, 4 and 16 give three layouts of the same entries. Only the first two get
    // truncated copies.
    WriteSeed("archive_scan", "aligned16.ksa", MakeArchive(round, 16, nullptr));
    Bytes magicOnly = "CRAZ";
    // Just the four bytes of magicOnly, with nothing after them.
    WriteSeed("archive_scan", "magic-only.ksa", magicOnly);

    Bytes archive = MakeArchive(round, 0, "a.idx");
    Bytes index = ReadStored(round, "a.idx");
    // Each archive_index seed is the saved index, a 0 byte, then the archive. The -half variants
    // cut one side in half and keep the other whole.
    WriteSeed("archive_index", "plain.bin", index + '\0' + archive);
    WriteSeed("archive_index", "index-half.bin", index.substr(0, index.size() / 2) + '\0' + archive);
    WriteSeed("archive_index", "archive-half.bin", index + '\0' + archive.substr(0, archive.size() / 2));
    // Rewrites both files at alignment 4. The index is read back at once, before anything else
    // touches "a.idx".
    archive = MakeArchive(round, 4, "a.idx");
    WriteSeed("archive_index", "aligned4.bin", ReadStored(round, "a.idx") + '\0' + archive);
    SetArchiveIndexFormat(nullptr);
}

// Pictures

void FillPattern(zPicture& picture) {
    u8* pixels = picture.GetPixels();
    // Each byte is i * 29 + i / 7 truncated to 8 bits. Bytes 0 to 7 are 0, 29, 58, 87, 116, 145,
    // 174 and 204, so neighbouring channels differ.
    for (u64 i = 0; i < picture.GetBufferSize(); ++i) pixels[i] = u8(i * 29 + i / 7);
}

// A failed allocation or encode is flagged, but the bytes, possibly empty, are still returned.
Bytes EncodeTga(u32 width, u32 height, const zPixelFormat& format) {
    zPicture picture;
    if (!picture.Allocate(width, height, format)) Fail("cannot allocate a seed picture");
    FillPattern(picture);
    std::vector<u8> file;
    if (!EncodeTGA(picture, file)) Fail("cannot encode a seed TGA");
    return Bytes(file.begin(), file.end());
}

// TGA types the writer does not produce: 18-byte header, optional colour map,
// then the pixels (bottom row first unless descriptor bit 5 is set).
Bytes TgaHeader(u8 type, u8 mapType, u16 mapLength, u8 mapBits, u16 width, u16 height, u8 bits, u8 descriptor) {
    // The 18 bytes follow the TGA header order, 1+1+1+2+2+1+2+2+2+2+1+1: id length, map type,
    // image type, first map index, map length, map entry bits, x and y origin, width, height,
    // pixel bits and descriptor. The id length is 0, so no image id follows.
    Bytes out;
    out.push_back(0);
    out.push_back(char(mapType));
    out.push_back(char(type));
    PutU16(out, 0);
    PutU16(out, mapLength);
    out.push_back(char(mapBits));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, width);
    PutU16(out, height);
    out.push_back(char(bits));
    out.push_back(char(descriptor));
    return out;
}

Bytes TgaGrey() {
    // TGA type 3 is uncompressed greyscale. A 4 by 2 image at 8 bits takes exactly the eight bytes
    // 0, 30, ..., 210 that follow.
    Bytes out = TgaHeader(3, 0, 0, 0, 4, 2, 8, 0);
    for (int i = 0; i < 8; ++i) out.push_back(char(i * 30));
    return out;
}

Bytes TgaColourMapped(bool runLength) {
    // Type 9 is the run-length form of colour-mapped type 1. The map has four 24-bit entries, 12
    // bytes in all. Descriptor 0x20 sets bit 5, so rows run top first. The image is 4 by 2, eight
    // indices in all.
    Bytes out = TgaHeader(runLength ? 9 : 1, 1, 4, 24, 4, 2, 8, 0x20);
    for (int i = 0; i < 4; ++i) out += Bytes{char(i * 60), char(255 - i * 60), char(i * 20)};
    if (runLength) {
        // In a TGA packet header the top bit marks a run, and the low seven bits hold the count
        // minus one. So 0x83 repeats the next index 3 + 1 = 4 times.
        out += Bytes{char(0x83), 2};        // four times index 2
        // A header of 3 without the top bit is a raw packet of 4 indices. It fills the other four
        // of the eight pixels.
        out += Bytes{3, 0, 1, 2, 3};        // four literal indices
    } else {
        // One index byte per pixel, cycling through the four map entries.
        for (int i = 0; i < 8; ++i) out.push_back(char(i % 4));
    }
    return out;
}

Bytes TgaRunLength(u8 bits) {
    // Type 10 is run-length true colour. For 32 bits, descriptor 0x28 is bit 5 (top row first)
    // plus 8 alpha bits in the low nibble. The image is 5 by 2, and the run and the raw packet
    // below cover 5 + 5 = 10 pixels.
    Bytes out = TgaHeader(10, 0, 0, 0, 5, 2, bits, bits == 32 ? 0x28 : 0);
    // 24, 32 and 16 bits give 3, 4 and 2 bytes per pixel, so the raw packet holds 15, 20 or 10
    // bytes.
    u32 bytesPerPixel = bits / 8;
    out.push_back(char(0x84)); // five times one pixel
    for (u32 i = 0; i < bytesPerPixel; ++i) out.push_back(char(0x40 + i));
    out.push_back(char(4)); // five literal pixels
    for (u32 i = 0; i < 5 * bytesPerPixel; ++i) out.push_back(char(i * 13));
    return out;
}

// libjpeg in its baseline, sampled, greyscale and restart-marker forms; the
// project's writer only makes progressive files.
Bytes EncodeJpegBaseline(u32 width, u32 height, int components, int lumaH, int lumaV, int restartRows) {
    // The buffer holds width * height * components bytes, row by row. It goes to EncodeJpegFixture
    // at quality 75, with lumaH and lumaV as the luma sampling factors and restartRows passed
    // through.
    JpegFixtureOptions options;
    options.width = int(width);
    options.height = int(height);
    options.components = components;
    options.lumaHorizontal = lumaH;
    options.lumaVertical = lumaV;
    options.quality = 75;
    options.restartRows = restartRows;
    std::vector<u8> pixels(size_t(width) * height * components);
    const size_t rowSize = size_t(width) * components;
    for (size_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rowSize; ++i) pixels[y * rowSize + i] = u8(i * 7 + y * 11);
    std::vector<u8> file = EncodeJpegFixture(options, pixels);
    return Bytes(file.begin(), file.end());
}

Bytes EncodeJpegProgressive(u32 width, u32 height) {
    // RGB at three bytes per pixel. Unlike the fixtures above, this goes through the project's own
    // codec, at quality 80.
    std::vector<u8> pixels(width * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u8(i * 5 + i / 9);
    std::vector<u8> file;
    if (!zPictureIOJpeglibCodec::EncodeMemory(width, height, pixels.data(), 80, file))
        Fail("cannot encode a seed JPEG");
    return Bytes(file.begin(), file.end());
}

// PNG, BMP, PPM and Radiance HDR, which only the STB codec reads.
void PutPngChunk(Bytes& out, const char* type, const Bytes& data) {
    // A PNG chunk is the big-endian data length, the 4-byte type, the data, then the CRC-32 of
    // type and data together, not of the length. crc32 seeded with 0 starts a fresh checksum.
    PutU32BigEndian(out, u32(data.size()));
    Bytes body = type + data;
    out += body;
    PutU32BigEndian(out, u32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

Bytes EncodePng(u32 width, u32 height) {
    // Each scanline is a filter-type byte followed by width * 3 RGB bytes. For 5 by 5 that is 5 *
    // 16 = 80 bytes before compression.
    Bytes raw;
    for (u32 y = 0; y < height; ++y) {
        // y % 5 cycles through the five PNG filter types, None, Sub, Up, Average and Paeth, so
        // each row of a 5-row image needs a different one undone.
        raw.push_back(char(y % 5)); // every filter type
        for (u32 x = 0; x < width * 3; ++x) raw.push_back(char(x * 17 + y * 3));
    }
    // compressBound sizes a buffer that compression at any level fits into. compress2 sets
    // packedSize to the real length, which the resize then keeps.
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), 9);
    packed.resize(packedSize);
    Bytes out = "\x89PNG\r\n\x1a\n";
    Bytes header;
    PutU32BigEndian(header, width);
    PutU32BigEndian(header, height);
    // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace methods 0. With
    // the two 4-byte dimensions this completes the 13-byte IHDR body.
    header += Bytes{8, 2, 0, 0, 0};
    PutPngChunk(out, "IHDR", header);
    PutPngChunk(out, "IDAT", packed);
    // IEND carries no data, so its chunk is just the length 0, the type and the CRC.
    PutPngChunk(out, "IEND", "");
    return out;
}

Bytes EncodeBmp(u32 width, u32 height) {
    // BMP rows are padded to a multiple of four bytes. Width 3 gives 9 pixel bytes, rounded up to
    // 12.
    u32 rowSize = (width * 3 + 3) & ~3u;
    Bytes out = "BM";
    // The file size is the 54-byte header (14-byte file header plus 40-byte info header) plus the
    // rows. For 3 by 2 that is 54 + 12 * 2 = 78.
    PutU32(out, 54 + rowSize * height);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, width);
    PutU32(out, height);
    // One plane at 24 bits per pixel. The six zero words cover compression, image size, both
    // resolutions and both colour counts.
    PutU16(out, 1);
    PutU16(out, 24);
    for (int i = 0; i < 6; ++i) PutU32(out, 0);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < rowSize; ++x) out.push_back(char(x < width * 3 ? x * 9 + y : 0));
    return out;
}

Bytes EncodePpm(u32 width, u32 height) {
    // A binary P6 header with maximum sample 255. A 3 by 2 image takes 18 sample bytes.
    Bytes out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (u32 i = 0; i < width * height * 3; ++i) out.push_back(char(i * 11));
    return out;
}

Bytes EncodeHdr(u32 width, u32 height) {
    // "-Y H +X W" stores H rows top to bottom, each W pixels wide. The pixels follow as flat
    // 4-byte RGBE values with no run-length coding, so 3 by 2 gives 24 bytes.
    Bytes out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                std::to_string(width) + "\n";
    for (u32 i = 0; i < width * height; ++i) out += Bytes{char(100 + i), char(50), char(200), char(128)};
    return out;
}

void MakePictureSeeds() {
    WriteWithTruncations("tga", "bgra8", ".tga", EncodeTga(5, 3, PixelFormatBGRA8));
    WriteWithTruncations("tga", "rgb8", ".tga", EncodeTga(3, 2, PixelFormatRGB8));
    WriteSeed("tga", "rgb555.tga", EncodeTga(3, 2, PixelFormatRGB555));
    WriteSeed("tga", "grey.tga", TgaGrey());
    WriteSeed("tga", "mapped.tga", TgaColourMapped(false));
    WriteWithTruncations("tga", "mapped-rle", ".tga", TgaColourMapped(true));
    WriteWithTruncations("tga", "rle24", ".tga", TgaRunLength(24));
    WriteSeed("tga", "rle32.tga", TgaRunLength(32));
    WriteSeed("tga", "rle16.tga", TgaRunLength(16));

    struct JpegSeed {
        const char* name;
        Bytes bytes;
    };
    // Sampling factors 1,1 / 2,2 / 2,1 / 1,2 give the 4:4:4, 4:2:0, 4:2:2 and 4:4:0 layouts in the
    // names. Sizes such as 17 by 18 at 2 by 2 sampling are not multiples of the 16-pixel MCU, so
    // the last MCU row and column are partial.
    const JpegSeed jpegs[] = {
        {"progressive.jpg", EncodeJpegProgressive(19, 11)},
        {"baseline-444.jpg", EncodeJpegBaseline(9, 9, 3, 1, 1, 0)},
        {"baseline-420.jpg", EncodeJpegBaseline(17, 18, 3, 2, 2, 0)},
        {"baseline-422.jpg", EncodeJpegBaseline(16, 8, 3, 2, 1, 1)},
        {"baseline-440.jpg", EncodeJpegBaseline(8, 16, 3, 1, 2, 0)},
        {"grey-restart.jpg", EncodeJpegBaseline(24, 17, 1, 1, 1, 1)},
    };
    for (const JpegSeed& jpeg : jpegs) WriteSeed("jpeg_small", jpeg.name, jpeg.bytes);
    // jpegs[0] is progressive.jpg, jpegs[2] is baseline-420.jpg and, below, jpegs[5] is the
    // greyscale restart file. These indices must follow any change to the table's order.
    WriteTruncations("jpeg_small", "progressive", ".jpg", jpegs[0].bytes);
    WriteTruncations("jpeg_small", "baseline-420", ".jpg", jpegs[2].bytes);

    WriteSeed("picture_codecs", "bgra8.tga", EncodeTga(4, 4, PixelFormatBGRA8));
    WriteSeed("picture_codecs", "progressive.jpg", jpegs[0].bytes);
    WriteSeed("picture_codecs", "grey.jpg", jpegs[5].bytes);
    WriteWithTruncations("picture_codecs", "baseline", ".jpg", jpegs[2].bytes);
    WriteWithTruncations("picture_codecs", "rgb", ".png", EncodePng(5, 5));
    WriteWithTruncations("picture_codecs", "rgb", ".bmp", EncodeBmp(3, 2));
    WriteSeed("picture_codecs", "rgb.ppm", EncodePpm(3, 2));
    WriteWithTruncations("picture_codecs", "flat", ".hdr", EncodeHdr(3, 2));
}

// Geometries and materials

// A material with colours, factors, flags and stages over the stand-in
// host's textures; with its fixed-function shader map when withShaderMap.
zSharedPtr<zMaterial> MakeMaterial(zFuzzRenderHost& host, const char* name, bool withShaderMap) {
    // The host is passed as both constructor arguments. Four textures are loaded from it by name,
    // and each gets one stage. The reflection stage, when AddStage returns one, is switched to the
    // add operator with wrapU 0. CheckStages runs once all stages are in, and the shader map is
    // built only after that.
    zSharedPtr<zMaterial> material(new zMaterial(&host, &host));
    material->SetName(name);
    material->SetColor(MaterialColorDiffuse, 0.8f, 0.5f, 0.25f, 0.75f);
    material->SetColor(MaterialColorSpecular, 0.5f, 0.5f, 0.5f, 1.0f);
    material->SetGlossiness(2.5f);
    material->SetOpacity(0.5f);
    material->SetReflection(0.25f);
    material->SetMaxSmoothingAngle(60.0f);
    material->SetFlags(MaterialFlagSmoothing | MaterialFlagDoubleSided | MaterialFlagNormalMapTangent);
    material->SetShaderName("lit");
    material->mass = 2.0f;
    material->restitution = 0.5f;
    zSharedPtr<zTexture> alpha = host.LoadSharedTexture("alpha.tga", false);
    zSharedPtr<zTexture> normal = host.LoadSharedTexture("normal.tga", false);
    zSharedPtr<zTexture> light = host.LoadSharedTexture("light.tga", false);
    zSharedPtr<zTexture> opaque = host.LoadSharedTexture("opaque.tga", false);
    material->AddStage(StageTypeDiffuse, alpha.Get(), StageUVSourceUVMap, 0);
    material->AddStage(StageTypeNormal, normal.Get(), StageUVSourceUVMap, 0);
    material->AddStage(StageTypeLightmap, light.Get(), StageUVSourceUVMap, 1);
    if (zTextureStage* reflection =
            material->AddStage(StageTypeReflection, opaque.Get(), StageUVSourceFrontMap, 0)) {
        reflection->op = StageOperatorAdd;
        reflection->wrapU = 0;
    }
    material->CheckStages();
    if (withShaderMap) material->SetShaderMap(material->BuildShaderMapFromFixedFunction());
    return material;
}

// A one-root document whose root is the material's own serialised tag.
Bytes MaterialText(const zMaterial& material) {
    zMetafile doc;
    doc.AddRoot(material.Serialize());
    return Serialize(doc);
}

// The unit quad and a triangle on top of it: two polygons, two materials.
zSharedPtr<zGeometry> MakeGeometry(zFuzzRenderHost& host, bool attributes) {
    zSharedPtr<zGeometry> geometry(new zGeometry(&host));
    geometry->SetName("0.zml");
    const zVector vertices[] = {zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0), zVector(0, 1, 0),
                                zVector(0.5f, 1.5f, 0.25f)};
    // The triangle's row has a fourth entry, 0. With cornerCount 3, the loop below copies only 3,
    // 2 and 4.
    const u32 corners[][4] = {{0, 1, 2, 3}, {3, 2, 4, 0}};
    if (!geometry->AllocateVertices(5) || !geometry->AllocatePolygons(2))
        Fail("cannot allocate a seed geometry");
    for (u32 i = 0; i < 5; ++i)
        geometry->GetVertices()[i] = vertices[i];
    // The corner counts are set before AllocateBindings is called. The loop after it writes 4 + 3
    // = 7 bindings.
    geometry->GetPolygons()[0].cornerCount = 4;
    geometry->GetPolygons()[1].cornerCount = 3;
    geometry->GetPolygons()[1].material = 1;
    if (!geometry->AllocateBindings()) Fail("cannot allocate seed bindings");
    for (u32 p = 0; p < 2; ++p)
        for (u32 c = 0; c < geometry->GetPolygons()[p].cornerCount; ++c)
            geometry->GetPolygons()[p].bindings[c] = corners[p][c];
    // Slot 0 is "paint" without a shader map and slot 1 is "glass" with one. Polygon 1 was pointed
    // at slot 1 above.
    geometry->AllocateMaterials(2, false);
    geometry->SetMaterial(0, MakeMaterial(host, "paint", false).Get());
    geometry->SetMaterial(1, MakeMaterial(host, "glass", true).Get());
    // Without attributes the geometry has only positions, polygons, bindings and materials.
    if (!attributes) return geometry;
    geometry->SetRenderWord(GeometryRenderLit | GeometryRenderUseNormal);
    geometry->ComputePolygonNormals(true);
    geometry->ComputeVertexNormals(true);
    // The colour and UV arrays below are indexed per binding, so the loop runs over every binding
    // rather than every vertex.
    const u32 bindings = geometry->GetBindingCount();
    if (!geometry->AllocateBindingColors() || !geometry->AllocateUVChannels(2) || !geometry->AllocateSkin(2))
        Fail("cannot allocate seed attributes");
    for (u32 i = 0; i < bindings; ++i) {
        // Red rises by an eighth per binding, and only binding 2 is half transparent.
        geometry->GetBindingColors()[i] = zVector(f32(i) / 8, 0.5f, 1.0f, i == 2 ? 0.5f : 1.0f);
        // Channel 0 alternates u between 0 and 1. Its v = i / 4 is 0 for bindings 0 to 3 and 1
        // from binding 4 on.
        geometry->GetUVChannel(0)[i] = zVector2(f32(i % 2), f32(i / 4));
        geometry->GetUVChannel(1)[i] = zVector2(0.25f * f32(i), 0.75f);
    }
    geometry->GetBoneNames()[0] = "root";
    geometry->GetBoneNames()[1] = "tip";
    // Each vertex is split between bone 0 ("root") and bone 1 ("tip"). weights[0] = v / 4 runs 0,
    // 0.25, 0.5, 0.75, 1 over the five vertices, and the second weight takes the rest, so each
    // pair sums to 1.
    for (u32 v = 0; v < geometry->GetVertexCount(); ++v) {
        zSkinWeight& weight = geometry->GetSkinWeights()[v];
        weight.bones[0] = 0;
        weight.bones[1] = 1;
        weight.weights[0] = f32(v) / 4.0f;
        weight.weights[1] = 1.0f - weight.weights[0];
    }
    geometry->SetLodDistance(40.0f);
    geometry->SetFarDistance(500.0f);
    geometry->SetFlags(GeometryNoShadow);
    return geometry;
}

Bytes GeometryText(zGeometry& geometry) {
    zMetafile doc;
    // A failed save is flagged, and the text of whatever the document then holds is still
    // returned.
    if (!geometry.SaveToMetafile(doc)) Fail("cannot write a seed geometry");
    return Serialize(doc);
}

// Both helpers return a new heap tag, which the callers pass straight to AddChild.
zMetaTag* IntTag(const char* name, i32 value) {
    return new zMetaTag(name, value);
}

zMetaTag* FloatTag(const char* name, f32 value) {
    return new zMetaTag(name, value);
}

// The same geometry in the text forms the writer never emits (AVertex,
// APolygon, ARGB, AUV).
Bytes TextFormGeometry() {
    // Four vertices and two triangles sharing the diagonal 0-2. Each of their 3 + 3 = 6 bindings
    // gets one colour and one UV entry.
    zMetafile doc;
    zMetaTag* root = doc.AddRoot(new zMetaTag("Geometry"));
    // RenderWord holds its flags as child tags without values, here only Lit.
    root->AddChild(new zMetaTag("RenderWord"))->AddChild(new zMetaTag("Lit"));
    zMetaTag* material = root->AddChild(new zMetaTag("Materials"))->AddChild(new zMetaTag("Material"));
    material->AddChild(new zMetaTag("Id", "paint"));
    const zVector vertices[] = {zVector(0, 0, 0), zVector(1, 0, 0), zVector(1, 1, 0), zVector(0, 1, 0)};
    zMetaTag* vertexTag = root->AddChild(new zMetaTag("AVertex"));
    vertexTag->AddChild(IntTag("Count", 4));
    zMetaTag* vertexData = vertexTag->AddChild(new zMetaTag("Data"));
    for (const zVector& vertex : vertices)
        vertexData->AddChild(SerializeVector(vertex, "V"));
    zMetaTag* polygonTag = root->AddChild(new zMetaTag("APolygon"));
    polygonTag->AddChild(IntTag("Count", 2));
    // BindingCount 6 matches the two three-index P entries below.
    polygonTag->AddChild(IntTag("BindingCount", 6));
    zMetaTag* polygonData = polygonTag->AddChild(new zMetaTag("Data"));
    const u32 triangles[2][3] = {{0, 1, 2}, {2, 3, 0}};
    for (const auto& triangle : triangles) {
        zMetaTag* polygon = polygonData->AddChild(new zMetaTag("P"));
        polygon->AddChild(IntTag("Count", 3));
        polygon->AddChild(IntTag("Material", 0));
        for (u32 index : triangle)
            polygon->AddChild(IntTag("Index", i32(index)));
    }
    zMetaTag* colorTag = root->AddChild(new zMetaTag("ARGB"));
    colorTag->AddChild(IntTag("Count", 6));
    zMetaTag* colorData = colorTag->AddChild(new zMetaTag("Data"));
    zMetaTag* uvTag = root->AddChild(new zMetaTag("AUV"));
    uvTag->AddChild(IntTag("Count", 1));
    zMetaTag* uvData = uvTag->AddChild(new zMetaTag("Data"));
    // Colours and UVs are made in one loop, so both lists have six entries in the same order.
    for (u32 i = 0; i < 6; ++i) {
        zMetaTag* color = colorData->AddChild(new zMetaTag("Value"));
        color->AddChild(FloatTag("R", f32(i) / 6));
        color->AddChild(FloatTag("G", 0.5f));
        color->AddChild(FloatTag("B", 1.0f));
        // Only the second colour has an A tag; the others leave it out.
        if (i == 1) color->AddChild(FloatTag("A", 0.25f));
        zMetaTag* uv = uvData->AddChild(new zMetaTag("Value"));
        uv->AddChild(FloatTag("U", f32(i % 2)));
        // U alternates 0 and 1, and V is 0 for entries 0 to 2 and 1 for 3 to 5.
        uv->AddChild(FloatTag("V", f32(i / 3)));
    }
    // LodDistance is given as an integer tag and LodNull as a boolean.
    root->AddChild(new zMetaTag("LodDistance", i32(25)));
    root->AddChild(new zMetaTag("LodNull", true));
    return Serialize(doc);
}

void MakeGeometrySeeds() {
    zFuzzRound round;
    Bytes plain, full, proxy;
    {
        // One host serves both texts. It is destroyed at the end of the block, after both texts
        // are taken.
        zFuzzRenderHost host;
        plain = GeometryText(*MakeGeometry(host, false));
        full = GeometryText(*MakeGeometry(host, true));
    }
    {
        // A quad whose proxies name the second file.
        zFuzzRenderHost host;
        // This host is given "1.zml" with the plain text before LoadProxyGeometry asks for that
        // name. Both the LOD and the shadow proxy name it.
        host.AddGeometryFile("1.zml", plain);
        zSharedPtr<zGeometry> geometry = MakeGeometry(host, false);
        geometry->SetLodProxy(host.LoadProxyGeometry("1.zml"));
        geometry->SetShadowProxy(host.LoadProxyGeometry("1.zml"));
        proxy = GeometryText(*geometry);
    }
    // The valid seeds must load, or the target would never reach the writer.
    const Bytes* valid[] = {&plain, &full, &proxy};
    // Each text is loaded by a new host that again holds "1.zml" as the plain quad, so the proxy
    // seed's name has a file behind it. A load failure only flags the run; the seeds are still
    // written.
    for (const Bytes* text : valid) {
        zFuzzRenderHost host;
        host.AddGeometryFile("1.zml", plain);
        zSharedPtr<zGeometry> geometry(new zGeometry(&host));
        if (!LoadGeometryFromBuffer(*geometry, text->data(), text->size()))
            Fail("a geometry seed does not load");
    }
    WriteWithTruncations("geometry", "quad", ".zml", plain);
    WriteWithTruncations("geometry", "attributes", ".zml", full);
    WriteWithTruncations("geometry", "text-forms", ".zml", TextFormGeometry());
    // The proxy document, a 0 byte, then the plain quad that its proxies name.
    WriteSeed("geometry", "proxies.bin", proxy + '\0' + plain);
    // Here the second part is the proxy document itself instead of the quad.
    WriteSeed("geometry", "proxy-names-itself.bin", proxy + '\0' + proxy);
}

void MakeMaterialSeeds() {
    zFuzzRound round;
    zFuzzRenderHost host;
    WriteWithTruncations("material", "stages", ".zml", MaterialText(*MakeMaterial(host, "paint", false)));
    WriteWithTruncations("material", "shader-map", ".zml", MaterialText(*MakeMaterial(host, "glass", true)));
    // A material whose only setting is its name.
    zSharedPtr<zMaterial> plain(new zMaterial(&host, &host));
    plain->SetName("plain");
    WriteSeed("material", "plain.zml", MaterialText(*plain));
}

// WAV: RIFF, "WAVE", then chunks of a 4-byte id, a u32 size and the data
// (padded to an even size).
void PutChunk(Bytes& out, const char* id, const Bytes& data) {
    // Bytes(id, 4) copies exactly four characters, so the terminator is left out. The size field
    // counts the data only. An odd-sized chunk gets one pad byte, as RIFF requires, and the size
    // does not include it.
    out += Bytes(id, 4);
    PutU32(out, u32(data.size()));
    out += data;
    if (data.size() % 2) out.push_back(0);
}

// fmt holds the format tag, channels, rate, byte rate = rate * channels * bits / 8 and block align
// = channels * bits / 8. For 44100 Hz stereo 16-bit that is 176400 and 4, and six frames give 24
// sample bytes.
Bytes EncodeWav(u16 format, u16 channels, u32 rate, u16 bits, u32 frames, bool extraChunk) {
    Bytes fmt;
    PutU16(fmt, format);
    PutU16(fmt, channels);
    PutU32(fmt, rate);
    PutU32(fmt, rate * channels * bits / 8);
    PutU16(fmt, u16(channels * bits / 8));
    PutU16(fmt, bits);
    Bytes samples;
    for (u32 i = 0; i < frames * channels * bits / 8; ++i) samples.push_back(char(i * 31));
    Bytes body = "WAVE";
    PutChunk(body, "fmt ", fmt);
    // "INFOabc" is 7 bytes, so this chunk gets a pad byte. The 8-bit mono seed's 7 frames make its
    // data chunk odd too.
    if (extraChunk) PutChunk(body, "LIST", "INFOabc");
    PutChunk(body, "data", samples);
    Bytes out = "RIFF";
    // The RIFF size covers everything after it: "WAVE" and every chunk with its padding.
    PutU32(out, u32(body.size()));
    return out + body;
}

void MakeWavSeeds() {
    // Format tag 1 is integer PCM and 3 is IEEE float.
    WriteWithTruncations("wav", "stereo16", ".wav", EncodeWav(1, 2, 44100, 16, 6, false));
    WriteWithTruncations("wav", "mono8-list", ".wav", EncodeWav(1, 1, 8000, 8, 7, true));
    WriteSeed("wav", "float32.wav", EncodeWav(3, 1, 48000, 32, 3, false));
}

// Squirrel: every script fixture as source and, when it compiles, as a compiled
// closure; plus a few sources at the edges of the lexer and the compiler.

// The compiled closure of the source; empty when it does not compile.
Bytes CompileToStream(const Bytes& source, const char* name) {
    // A new VM for each call. On a successful compile, the closure left on the stack by
    // sq_compilebuffer is written. A compile failure returns empty without Fail; only a failed
    // write is flagged. sq_close frees the VM in every case.
    HSQUIRRELVM v = OpenQuietSquirrel();
    Bytes stream;
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), SQInteger(source.size()), name, SQTrue)) &&
        !WriteClosure(v, stream))
        Fail(std::string("cannot write the compiled ") + name);
    sq_close(v);
    return stream;
}

// A source that must compile, and its compiled closure with truncations.
void WriteSourceAndStream(const std::string& stem, const Bytes& source) {
    // The source goes to squirrel_compile as stem.nut, and its compiled stream, with truncations,
    // goes to squirrel_bytecode as stem.cnut. A source that does not compile is flagged.
    const std::string fileName = stem + ".nut";
    WriteSeed("squirrel_compile", fileName, source);
    Bytes stream = CompileToStream(source, fileName.c_str());
    if (stream.empty()) Fail(fileName + " does not compile");
    WriteWithTruncations("squirrel_bytecode", stem, ".cnut", stream);
}

// The closure a script returns, written; empty when the script fails.
Bytes ReturnedClosureStream(const Bytes& source, const char* name) {
    HSQUIRRELVM v = OpenQuietSquirrel();
    Bytes stream;
    // After compiling, the root table is pushed as the script's this argument. sq_call with retval
    // set leaves the script's return value on top of the stack. Any failure before or during the
    // write is flagged.
    bool ran = SQ_SUCCEEDED(sq_compilebuffer(v, source.data(), SQInteger(source.size()), name, SQTrue));
    if (ran) {
        sq_pushroottable(v);
        ran = SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse));
    }
    if (!ran || !WriteClosure(v, stream)) Fail(std::string("cannot write the closure returned by ") + name);
    sq_close(v);
    return stream;
}

// Lambdas: sources using them and getting them wrong, a script holding several, and a
// lambda written on its own.
void MakeLambdaSeeds() {
    // Lambdas with default and vararg parameters, stored in a table and passed to sort, foreach
    // and map. The result is returned, and WriteSourceAndStream requires the script to compile.
    const Bytes lambdas = "local add = @(a, b) a + b;\n"
                          "local scaled = @(x, f = 3) x * f, count = @(...) vargv.len();\n"
                          "local t = { twice = @(v) v * 2, nested = @(a) @(b) a <=> b };\n"
                          "local arr = [3, 1, 2];\n"
                          "arr.sort(@(a, b) a <=> b);\n"
                          "foreach (f in [@() 1, add]) arr.append(f(1, 2));\n"
                          "return arr.map(@(v) \"a\" in t == false ? scaled(v) : add(v, count(1)));\n";
    WriteSourceAndStream("lambda", lambdas);
    WriteSeed("squirrel_bytecode", "lambda-alone.cnut",
              ReturnedClosureStream("return @(a, b) (@(x, ...) x * b + vargv.len())(a, 1);", "lambda-alone.nut"));
    // Broken lambdas: no parameter list, nothing after @, no body, and a return statement where an
    // expression body belongs.
    WriteSeed("squirrel_compile", "lambda-no-parenthesis.nut", "local f = @ a + 1;");
    WriteSeed("squirrel_compile", "lambda-at-end.nut", "local f = @");
    WriteSeed("squirrel_compile", "lambda-no-body.nut", "local f = @(a)");
    WriteSeed("squirrel_compile", "lambda-statement-body.nut", "local f = @(a) return a;");
    Bytes nested = "return ";
    // 150 nested "@() " prefixes before the final 1.
    for (int depth = 0; depth < 150; ++depth) nested += "@() ";
    WriteSeed("squirrel_compile", "lambda-nested.nut", nested + "1;");
}

void MakeSquirrelSeeds() {
    const std::string root = ZE_SQUIRREL_SCRIPTS;
    // Each name is a path relative to root without its extension, since the file is read from root
    // + "/" + script + ".nut".
    std::vector<std::string> scripts = FilesUnder(root, ".nut");
    if (scripts.empty()) Fail("no Squirrel scripts in " ZE_SQUIRREL_SCRIPTS);
    for (const std::string& script : scripts) {
        std::string stem = script;
        // Slashes become underscores, so a nested script a/b becomes a_b in the flat seed
        // directory.
        std::replace(stem.begin(), stem.end(), '/', '_');
        // The compile name keeps only the last path part, e.g. "b.nut" for a/b.
        const std::string fileName = script.substr(script.find_last_of('/') + 1) + ".nut";
        Bytes source = ReadWholeFile(root + "/" + script + ".nut");
        WriteSeed("squirrel_compile", stem + ".nut", source);
        // A script that does not compile keeps its source seed but gets no bytecode seed.
        Bytes stream = CompileToStream(source, fileName.c_str());
        // Large streams slow the fuzzer down more than they add.
        if (!stream.empty() && stream.size() <= 12000) WriteSeed("squirrel_bytecode", stem + ".cnut", stream);
    }
    // A vararg function, a default parameter, a class with a field and a method, a :: global call
    // and a ternary. This source must compile.
    const Bytes small = "function f(a, ...) { local s = a; foreach (v in vargv) s += v; return s; }\n"
                        "function g(a, b = 2) { return a * b; }\n"
                        "class C { x = 1; function g() { return ::f(x, 3, 4) > 9 ? \"big\" : 0.5; } }\n"
                        "return C().g();\n";
    WriteSourceAndStream("small", small);
    // The compiled form of an empty source, without truncations.
    WriteSeed("squirrel_bytecode", "empty-script.cnut", CompileToStream("", "empty.nut"));
    // 300 open and 300 close parentheses around one literal; the next seed has 300 nested empty
    // blocks.
    WriteSeed("squirrel_compile", "nested-parentheses.nut", "return " + Bytes(300, '(') + "1" + Bytes(300, ')') + ";");
    WriteSeed("squirrel_compile", "nested-blocks.nut", Bytes(300, '{') + Bytes(300, '}'));
    // The string ends in a backslash with no closing quote, so both the escape and the string stay
    // open.
    WriteSeed("squirrel_compile", "unterminated-string.nut", "local s = \"abc\\");
    WriteSeed("squirrel_compile", "unterminated-char.nut", "local c = 'a");
    WriteSeed("squirrel_compile", "unterminated-comment.nut", "/* never closed");
    // An opened verbatim string with nothing after it. The next seed closes one that spans two
    // lines and doubles its inner quotes.
    WriteSeed("squirrel_compile", "verbatim-open.nut", "@\"");
    WriteSeed("squirrel_compile", "verbatim.nut", "return @\"two\nlines \"\"quoted\"\"\";");
    // 0x7FFFFFFF is the largest 32-bit signed value and 2147483648 is one above it. 0xFFFFFFFFF
    // has nine hex digits, 36 bits, and 1e39 exceeds the largest 32-bit float.
    WriteSeed("squirrel_compile", "numbers.nut", "return [0x7FFFFFFF, 0xFFFFFFFFF, 1e39, 1.5e-3, 'x', 2147483648, -0];");
    // Leading-zero literals, including ones with the digits 8 and 9, which are not octal digits,
    // and one with a fraction.
    WriteSeed("squirrel_compile", "octal.nut", "return [017, 08, 09, 08.5, 00, 0777];");
    MakeLambdaSeeds();
}

// Scene: curves, motions with their channels and quaternion keys, command lists.

// A curve with a key of every kind.
void FillSeedCurve(zCurve& curve, f32 scale) {
    // One key of each kind, six in all, at times 0 to 2.5 in steps of 0.5. value = scale * (index
    // % 3) - 1, so scale 2 gives -1, 1, 3, -1, 1, 3. Tension, continuity, bias and the tangents
    // are the same on every key.
    const i32 kinds[] = {CurveKindLinear, CurveKindTCB, CurveKindTangent, CurveKindBezier, CurveKindStep,
                         CurveKindTangentAlt};
    for (u32 index = 0; index < 6; ++index) {
        auto point = std::make_unique<zCurvePoint>();
        point->type = kinds[index];
        point->time = 0.5f * f32(index);
        point->value = scale * f32(index % 3) - 1.0f;
        point->tension = 0.25f;
        point->continuity = -0.5f;
        point->bias = 0.125f;
        point->inTangentX = -0.1f;
        point->inTangentY = 0.5f;
        point->outTangentX = 0.1f;
        point->outTangentY = -0.25f;
        // Ownership of the key passes to the curve, and point is empty afterwards.
        curve.AddPoint(std::move(point));
    }
}

Bytes TagDocument(zMetaTag* tag) {
    zMetafile doc;
    // A null tag is flagged; the document holds the tag as its only root.
    if (!tag) Fail("a scene seed tag cannot be written");
    doc.AddRoot(tag);
    return Serialize(doc);
}

void MakeSceneSeeds() {
    zCurve curve;
    FillSeedCurve(curve, 2.0f);
    WriteWithTruncations("curve", "binary", ".zml", TagDocument(curve.SerializeTag()));
    const Bytes header = "<ZML=1.0>\n";
    // Both behaviours set, two short Knot values, and two KnotEx entries with ten and three
    // fields. Count 4 matches the four entries.
    WriteSeed("curve", "text-knots.zml",
              header + "<Curve=\n\t<PostBehavior=\"OffsetRepeat\">\n\t<PreBehavior=\"Reset\">\n\t<Knot=\n"
                       "\t\t<Count=4>\n\t\t<Knot=\"0:1\">\n\t\t<Knot=\"1.5:-2\">\n"
                       "\t\t<KnotEx=\"2:3:4:0.1:0.2:0.3:-1:-2:1:2\">\n\t\t<KnotEx=\"3:5:1\">\n\t>\n>\n");
    // Count 3 with only two knots, then below, Count 1 followed by three entries.
    WriteSeed("curve", "count-above-knots.zml", header + "<Curve=<Knot=<Count=3><Knot=\"0:1\"><Knot=\"1:3\">>>\n");
    WriteSeed("curve", "too-many-knots.zml",
              header + "<Curve=<Knot=<Count=1><Knot=\"0:1\"><KnotEx=\"1:2:3\"><Knot=\"2:2\">>>\n");

    zMotion motion("walk");
    motion.SetLoopMode(LoopModeOscillate);
    motion.SetUseQuaternion(true);
    // Three quaternion keys at times 0, 1 and 2.5; the first comes from the default constructor.
    motion.GetRotationKeys().AddKey(0.0f, zQuaternion());
    motion.GetRotationKeys().AddKey(1.0f, zQuaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    motion.GetRotationKeys().AddKey(2.5f, zQuaternion(0.5f, 0.5f, 0.5f, 0.5f));
    const i32 ids[] = {ChannelPositionX, ChannelPositionY, ChannelRotationZ, ChannelScaleX, ChannelAlpha};
    for (i32 id : ids) {
        zMotionChannel* channel = motion.AddChannel(id);
        // A null channel is skipped. The curve scale is the channel id's value, so each channel
        // gets different values from the same pattern.
        if (channel) FillSeedCurve(*channel, f32(id));
    }
    WriteWithTruncations("motion", "motion", ".zml", TagDocument(motion.SerializeTag()));
    // The first channel added above, alone as a document; then the quaternion key list alone.
    WriteSeed("motion", "channel.zml", TagDocument(motion.GetChannel(0)->SerializeChannelTag()));
    WriteWithTruncations("motion", "qchannel-binary", ".zml", TagDocument(motion.GetRotationKeys().SerializeTag()));
    // The same data as text: Id, UseQuaternion, two keys of a time and four components, and a
    // PositionY channel with a repeating curve.
    WriteSeed("motion", "text-keys.zml",
              header + "<Motion=\n\t<Id=\"turn\">\n\t<UseQuaternion=True>\n\t<QChannel=\n\t\t<Keys=\n"
                       "\t\t\t<Key=\"0:0,0,0,1\">\n\t\t\t<Key=\"1.5:0,0.7071068,0,0.7071068\">\n\t\t>\n\t>\n"
                       "\t<Channel=<Id=\"PositionY\"><Curve=<PostBehavior=\"Repeat\"><Knot=<Count=2>"
                       "<Knot=\"0:0\"><Knot=\"1:3\">>>>\n>\n");
    // A key with three components after the time instead of four, under a QChannel root.
    WriteSeed("motion", "qchannel-mangled.zml", header + "<QChannel=<Keys=<Key=\"0:0,0,1\">>>\n");

    // AI paths: a route on all three position channels with keys shared and
    // not, text keys stored out of order, and a motion without Z.
    zMotion route("route");
    // Each row is a time followed by X, Y and Z values. The loop takes column 1 + axis for each
    // channel.
    const f32 corners[][4] = {{0, 0, 0, 0}, {1, 30, 0, 0}, {2.5f, 30, 45, -5}, {4, -10, 45, 20}};
    for (i32 axis = 0; axis < 3; ++axis) {
        // The channel ids are taken as ChannelPositionX plus 0, 1 and 2.
        zMotionChannel* channel = route.AddChannel(ChannelPositionX + axis);
        for (const auto& corner : corners) {
            // Z skips the key at time 1. So X and Y have keys at 0, 1, 2.5 and 4, while Z has 0,
            // 2.5 and 4. Only time and value are set on these keys.
            if (!channel || (axis == 2 && corner[0] == 1)) continue;
            auto point = std::make_unique<zCurvePoint>();
            point->time = corner[0];
            point->value = corner[1 + axis];
            channel->AddPoint(std::move(point));
        }
    }
    WriteWithTruncations("ai_path", "route", ".zml", TagDocument(route.SerializeTag()));
    // The shared start of each hand-written channel; each use appends the axis letter and the
    // closing quote.
    const Bytes channel = "<Channel=<Id=\"Position";
    // X lists knots at times 2, 0, 1. Y has two knots at the same time 0.5, and Z a single knot.
    WriteSeed("ai_path", "text-keys-out-of-order.zml",
              header + "<Motion=<Id=\"back\">" + channel + "X\"><Curve=<Knot=<Count=3><Knot=\"2:4\">"
                       "<Knot=\"0:0\"><Knot=\"1:1\">>>>" + channel + "Y\"><Curve=<Knot=<Count=2>"
                       "<Knot=\"0.5:2\"><Knot=\"0.5:3\">>>>" + channel + "Z\"><Curve=<Knot=<Count=1>"
                       "<Knot=\"3:-1\">>>>>\n");
    WriteSeed("ai_path", "missing-z.zml",
              header + "<Motion=<Id=\"flat\">" + channel + "X\"><Curve=<Knot=<Count=2><Knot=\"0:0\">"
                       "<Knot=\"1:5\">>>>" + channel + "Y\"><Curve=<Knot=<Count=1><Knot=\"0:1\">>>>>\n");

    // Commands separated by ";" and joined with "+", with both comment styles and a number with an
    // exponent.
    WriteSeed("ace_compile", "verbs.txt",
              "toposition 2, 10,0,0 + toscale 1, 2,2,2;\n"
              "// a comment\n/* block */ offsetposition 0.5, -1,-2.5e-1,3; torotation 1, 0,90,0;\n"
              "tooffset 1, 0,1,0; toalpha 0, 0.5; nop 0.25;\n");
    WriteSeed("ace_compile", "loop.txt", "loop 0; offsetposition 1, 1,0,0; next 0;");
    WriteSeed("ace_compile", "next-before-loop.txt", "nop 0.1; next 0 + loop 0;");
    // A toposition with four coordinates where verbs.txt gives three; the next seed lacks its
    // closing semicolon.
    WriteSeed("ace_compile", "errors.txt", "toposition 1, 1,2,3,4;");
    WriteSeed("ace_compile", "mangled.txt", "toposition 1, 1,2,3");
}

// Items and motion players.
void MakeItemSeeds() {
    const Bytes header = "<ZML=1.0>\n";
    // Position, rotation, scale, pivot, rotation order, target, two added flags and two registry
    // keys are set, so the serialised tag carries them.
    zItem item;
    item.SetPosition(zVector(1.0f, -2.0f, 3.5f));
    item.SetRotation(zVector(0.25f, 1.5f, -0.75f));
    item.SetScale(zVector(2.0f, 0.5f, 1.0f));
    item.SetPivot(zMatrix4::Translation(zVector(0.0f, 1.0f, 0.0f)));
    item.SetRotationOrder(2);
    const zVector target(4.0f, 5.0f, 6.0f);
    item.SetTarget(&target);
    item.SetFlags(item.GetFlags() | ItemInvisible | ItemLinkOnlyPosition);
    zVariant team("Team", "red");
    item.GetRegistry().SetKey("Team", &team);
    // A second key with a null variant.
    item.GetRegistry().SetKey("Stats;Speed", nullptr);
    WriteWithTruncations("item", "full", ".zml", TagDocument(item.SerializeTag()));
    WriteSeed("item", "fresh.zml", TagDocument(zItem().SerializeTag()));
    // Hand-written children: OffsetPosition, a string rotation order, an unknown flag, and
    // OrientationMatrix and Colour as bare numbers.
    WriteSeed("item", "offset-position.zml",
              header + "<Item=\n\t<OffsetPosition=<X=1.0><Y=2.0><Z=3.0>>\n\t<RotationOrder=\"XY\">\n"
                       "\t<ItemFlag=<HasTarget><Unknown>>\n\t<OrientationMatrix=1>\n\t<Colour=2>\n>\n");
    // A Position under a root named Items rather than Item.
    WriteSeed("item", "wrong-root.zml", header + "<Items=<Position=<X=1.0><Y=2.0><Z=3.0>>>\n");

    zAnimationPlayer player;
    // Each motion gets a PositionX curve. Only "turn" also gets quaternion keys and the repeat
    // mode. Each is moved into the player, so motion is empty after AddMotion.
    for (const char* name : {"walk", "turn"}) {
        auto motion = std::make_unique<zMotion>(name);
        zMotionChannel* channel = motion->AddChannel(ChannelPositionX);
        if (channel) FillSeedCurve(*channel, 3.0f);
        if (motion->GetName() == "turn") {
            motion->SetUseQuaternion(true);
            motion->GetRotationKeys().AddKey(0.0f, zQuaternion());
            motion->GetRotationKeys().AddKey(1.0f, zQuaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f));
            motion->SetLoopMode(LoopModeRepeat);
        }
        player.AddMotion(std::move(motion));
    }
    WriteWithTruncations("motion_player", "two-motions", ".zml", TagDocument(player.SerializeTag()));
    // A channel id of FogB, a Clip child among the motions, and a Speed, all written by hand.
    WriteSeed("motion_player", "odd-channels.zml",
              header + "<MotionPlayer=\n\t<Flag=1>\n\t<Motions=\n\t\t<Motion=<Id=\"odd\">"
                       "<Channel=<Id=\"FogB\"><Curve=<Knot=<Count=2><Knot=\"0:0\"><Knot=\"1:3\">>>>>\n"
                       "\t\t<Clip=1>\n\t>\n\t<Speed=2>\n>\n");
}

// Cameras: every field changed, the defaults, and the children a writer
// never emits.
void MakeCameraSeeds() {
    const std::string header = "<ZML=1.0>\n";
    // Position, rotation, clip planes, zoom, viewport, orthographic mode and size, and the aspect
    // axis are all set, while fresh.zml below keeps a default camera.
    zCamera camera;
    camera.SetPosition(zVector(1.0f, 2.0f, 3.0f));
    camera.SetRotation(zVector(0.3f, 1.1f, 0.0f));
    camera.SetZNear(0.5f);
    camera.SetZFar(900.0f);
    camera.SetZoom(2.0f);
    camera.SetViewport(0.25f, 0.5f, 0.5f, 0.5f);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f, 4.0f);
    camera.SetAspectRefYAxis(false);
    WriteWithTruncations("camera", "full", ".zml", TagDocument(camera.SerializeCamera()));
    WriteSeed("camera", "fresh.zml", TagDocument(zCamera().SerializeCamera()));
    // FStop, FocalDistance, an Item target, ZoomFactor 0, Lens, and ZFar given as a string.
    WriteSeed("camera", "odd-values.zml",
              header + "<Camera=\n\t<FStop=2.8>\n\t<FocalDistance=12.5>\n\t<Item=<Target=<X=0.0><Y=0.0><Z=1.0>>>\n"
                       "\t<ZNear=0.05>\n\t<ZoomFactor=0.0>\n\t<Lens=1>\n\t<ZFar=\"far\">\n>\n");
    // A camera field under a Light root.
    WriteSeed("camera", "wrong-root.zml", header + "<Light=<ZNear=1.0>>\n");
}

} // namespace

// Raster fonts: the description, a 0 byte, then the first page's picture.
void MakeRasterFontSeeds() {
    // PageCount 2, with one character on page 0 and one on page 1. There is also a character with
    // Id 300 that has only Step, and one on page -1.
    const Bytes description =
        "<ZML=1.0>\n<Font=<Common=<Height=16.0><BaseLine=12.0><PageCount=2>>"
        "<Char=<Id=32><U=0.0><V=0.0><W=4.0><H=16.0><OffsetU=0.0><OffsetV=0.0><Step=4.0><Page=0>>"
        "<Char=<Id=65><U=0.25><V=0.0><W=9.0><H=12.0><OffsetU=1.0><OffsetV=-2.0><Step=9.5><Page=1>>"
        "<Char=<Id=300><Step=1.0>><Char=<Id=66><Page=-1>>>\n";
    const Bytes page = EncodeTga(2, 2, PixelFormatBGRA8);
    // Only one page picture, a 2 by 2 TGA, follows the 0 byte, though the description counts two
    // pages.
    WriteSeed("raster_font", "font.zml", description + '\0' + page);
    // The truncations are of the description alone, with no page after it.
    WriteTruncations("raster_font", "font", ".zml", description);
    WriteSeed("raster_font", "no-header.zml", "<ZML=1.0>\n<Font=<Char=<Id=32><Step=4.0>>>\n");
}

// Script units: paths, a class and typed parameters, bad declarations.
void MakeScriptUnitSeeds() {
    // Four parameters whose values are a float, a boolean, an integer and a string.
    const Bytes unit = "<ZML=1.0>\n<ScriptUnit=<Script=\"scripts/walk.nut\"><Class=\"Walker\">"
                       "<ParmList=<Parm=<Id=\"speed\"><Value=2.5>><Parm=<Id=\"on\"><Value=True>>"
                       "<Parm=<Id=\"count\"><Value=3>><Parm=<Id=\"name\"><Value=\"bob\">>>>\n";
    WriteWithTruncations("script_unit", "unit", ".zml", unit);
    // A Parm without Id, a Value tag with no value, and an unknown Colour child.
    WriteSeed("script_unit", "bad-declarations.zml",
              "<ZML=1.0>\n<ScriptUnit=<ParmList=<Parm=<Value=1>><Parm=<Id=\"a\"><Value>>><Colour=1>>\n");
    // A class name written as a long Windows path.
    Bytes path;
    while (path.size() < 131072) path += "Units\\Cls";
    // "Units\Cls" is 9 bytes, so the loop stops after 14564 pieces. That is 131076 bytes, the
    // first length not under 131072.
    WriteSeed("script_unit", "long-class.zml",
              "<ZML=1.0>\n<ScriptUnit=<Script=\"scripts/walk.nut\"><Class=\"" + path + "\">>\n");
}

// Sprites and windows of the 2D scene.
void MakeSpriteSeeds() {
    const Bytes sprite =
        "<ZML=1.0>\n<Sprite2d=<Uid=7><Id=\"back\"><Position=<X=10.0><Y=20.0>><Size=<X=64.0><Y=32.0>>"
        "<Pivot=<X=0.5><Y=0.5>><Scale=<X=2.0><Y=-1.0>><ZOrder=0.25><Angle=0.5><Opacity=0.75>"
        "<Style=<Movable><AlwaysOnTop><Additive>><Flag=<Visible><FlipU><FlipV>><Texture=\"back.tga\">>\n";
    // Position, size, pivot, a scale with negative Y, z order, angle, opacity, three styles, three
    // flags and a texture.
    WriteWithTruncations("sprite", "sprite", ".zml", sprite);
    const Bytes window = "<ZML=1.0>\n<Window=<Sprite2d=<Uid=9><Id=\"panel\"><Size=<X=300.0><Y=200.0>>"
                         "<Style=<NoTitle>>><Colour=1>>\n";
    // A window wrapping a sprite, plus a Colour child; the next seed gives a window's sprite only
    // a texture.
    WriteWithTruncations("sprite", "window", ".zml", window);
    WriteSeed("sprite", "window-texture.zml", "<ZML=1.0>\n<Window=<Sprite2d=<Texture=\"x.tga\">>>\n");
}

// Text layout: eight parameter bytes (size, format, alignment, column width,
// letter and line spacing, rectangle left and width; 0x7f and 0x80 the int
// limits), then the text.
void MakeTextLayoutSeeds() {
    struct Seed {
        const char* name;
        Bytes header;
        Bytes text;
    };
    // Headers are built with an explicit length of 8 because most contain 0 bytes, which would end
    // a plain C string early.
    const Seed seeds[] = {
        {"plain.txt", Bytes("\x10\0\0\x50\0\0\0\x50", 8), "abcd AV"},
        {"colour.txt", Bytes("\x10\0\0\x50\0\0\0\x50", 8), "ab~~Color(255,0,0,255)cd"},
        {"size.txt", Bytes("\x10\1\2\x50\4\4\0\x30", 8), "~~Size(32)big ~~SIZE(8)small ~~Size(-3)tiny"},
        {"broken-command.txt", Bytes("\x10\0\0\x50\0\0\0\x50", 8), "ab~~Size(32"},
        {"paragraph.txt", Bytes("\x10\1\3\x50\0\0\0\x50", 8), "aaa bbb ccc ddd eee fff ggg"},
        {"column.txt", Bytes("\x10\2\1\x03\0\0\x05\x50", 8), "abcdefghij\\nklm\nnop"},
        {"utf8.txt", Bytes("\x10\0\2\x50\0\0\0\x50", 8), "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xff\xc3"},
        {"spaces.txt", Bytes("\x10\1\0\x50\0\0\0\x50", 8), "      "},
        // 0x7f and 0x80 stand for the int limits: a huge size, column and spacing, a
        // rectangle from the smallest int, then one reaching the largest.
        {"limits.txt", Bytes("\x7f\2\3\x7f\x7f\x80\x80\x7f", 8), "aaa bbb~~Size(2147483647) ccc"},
        {"limits-right.txt", Bytes("\x80\1\1\x80\x80\x7f\x7f\x7f", 8), "aaa bbb ccc"},
    };
    // Each file is the eight header bytes followed directly by the text.
    for (const Seed& seed : seeds)
        WriteSeed("text_layout", seed.name, seed.header + seed.text);
    // 1100 lines of "a\n", 2200 bytes, after a header whose first byte is 0x08.
    Bytes lines;
    for (int i = 0; i < 1100; ++i)
        lines += "a\n";
    WriteSeed("text_layout", "many-lines.txt", Bytes("\x08\0\0\x50\0\0\0\x50", 8) + lines);
}

// Widget trees: skin colour, title top, height and size, window width and
// height, the title (length, bytes), then one operation per byte (see
// widget_fuzz.cpp), each followed by four cell bytes; last the shape of the
// skin pictures (0: 4 x 4, 32-bit).
void MakeWidgetSeeds() {
    // The title is a length byte followed by its characters: 5, then "Panel".
    const Bytes skin("\xff\x02\x10\x0e\x78\x50", 6);
    const Bytes title = Bytes(1, char(5)) + "Panel";
    const Bytes cell("\x01\x02\x08\x04", 4);
    // Prefixes a string with its length as one byte, so "Check" becomes 5 and its five letters.
    // The length byte is the size converted to char.
    auto text = [](const Bytes& t) { return Bytes(1, char(t.size())) + t; };
    // Three canvases in a row; a hidden one; a column with text and a check.
    const Bytes row = Bytes(1, char(0x10)) + cell + Bytes(1, char(5)) + cell + "\x10\x10" + Bytes(1, char(5)) +
                      cell + "\x08\x08" + Bytes(1, char(10)) + cell + "\x01" + Bytes(1, char(1)) + cell +
                      Bytes(1, char(4)) + cell + text("Hello ~~Color(255,0,0,255)red") + "\x10\x01\x03" +
                      Bytes(1, char(6)) + cell + text("Check") + "\x10\x01";
    // The last byte chooses the skin picture shape; 0 gives 4 by 4 at 32 bits.
    WriteSeed("widget", "row.bin", skin + title + row + Bytes(1, '\0'));
    // The same row on skins of 1 x 13 and 1 x 1 24-bit pictures, of 70 x 4 grey ones, and
    // of 13 x 70 pictures without the fifth.
    WriteSeed("widget", "row-thin-skin.bin", skin + title + row + Bytes(1, char(0x19)));
    WriteSeed("widget", "row-wide-grey-skin.bin", skin + title + row + Bytes(1, char(0x23)));
    WriteSeed("widget", "row-skin-missing-one.bin", skin + title + row + Bytes(1, char(0x8e)));
    // A container with cells, one reaching far outside, then margins and weights.
    const Bytes container = Bytes(1, char(2)) + cell + Bytes(1, char(5)) + cell + "\x20\x20" + Bytes(1, char(3)) +
                            Bytes("\x80\x7f\x7f\x7f", 4) + Bytes(1, char(7)) + cell + "\xf0\x10\x7f\x80" +
                            Bytes(1, char(8)) + cell + "\x00\xfc" + Bytes(1, char(11)) + cell;
    // Same skin and title as row.bin, with the container operations and shape byte 0.
    WriteSeed("widget", "container.bin", skin + title + container + Bytes(1, '\0'));
    // Every child hidden.
    const Bytes hidden = Bytes(1, char(5)) + cell + "\x04\x04" + Bytes(1, char(10)) + cell + "\x01";
    WriteSeed("widget", "all-hidden.bin", skin + title + hidden + Bytes(1, '\0'));
    // A different skin, a title made of a size command and one letter, no operations, and shape
    // byte 0.
    WriteSeed("widget", "huge-title.bin",
              Bytes("\xff\x80\x7f\x7f\xff\xff", 6) + text("~~Size(999)W") + Bytes(1, '\0'));
}

void MakeManagedItemSeeds() {
    // Five bare flag tags, an initial matrix with identity rows R0 to R2 and R3 of 2, 0, -1, 1, a
    // priority, a logic frequency, and a script unit inside ScriptedObject.
    const Bytes item = "<ZML=1.0>\n<MItem=<Id=\"door\"><UId=4><Active><Helper><Billboard><Ghost><TriggerDetected>"
                       "<InitialMatrix=<R0=<X=1.0><Y=0.0><Z=0.0><W=0.0>><R1=<X=0.0><Y=1.0><Z=0.0><W=0.0>>"
                       "<R2=<X=0.0><Y=0.0><Z=1.0><W=0.0>><R3=<X=2.0><Y=0.0><Z=-1.0><W=1.0>>>"
                       "<Priority=0.75><ScriptLogicFq=20.0>"
                       "<ScriptedObject=<ScriptUnit=<Script=\"door.nut\"><Class=\"Door\">>>>\n";
    WriteWithTruncations("managed_item", "item", ".zml", item);
    // An item with Id and Active but no UId.
    WriteSeed("managed_item", "no-uid.zml", "<ZML=1.0>\n<MItem=<Id=\"lost\"><Active>>\n");
    // UId and logic frequency 0, a script unit directly under MItem, and TauItem, GColItem, Proxy
    // and Wobble children.
    WriteSeed("managed_item", "legacy.zml",
              "<ZML=1.0>\n<MItem=<UId=0><ScriptLogicFq=0.0><ScriptUnit=<Script=\"a.nut\"><Class=\"A\">>"
              "<TauItem=<Mode=\"Rigid\">><GColItem=<Shapes>><Proxy><Wobble>>\n");
    // A logic frequency of 1e30.
    WriteSeed("managed_item", "fast-logic.zml", "<ZML=1.0>\n<MItem=<UId=1><Active><ScriptLogicFq=1e30>>\n");
}

// Scene files: every section, uids out of order, links and groups naming
// uids the table does not cover, a template that instantiates itself.
void MakeSceneFileSeeds() {
    // Items use uids 5, 2, 3, 4, 1, 6 and 0, out of order. The links name 7 and -1 and a group
    // names 9, and no item has any of these. The instance template is "self.zms".
    const Bytes scene =
        "<ZML=1.0>\n<Scene=<ScriptedObject=<ScriptUnit=<Script=\"s.nut\"><Class=\"S\">>>"
        "<Items=<MCamera=<MItem=<Id=\"eye\"><UId=0><Active>><Camera=<Item=<Position=<X=0.0><Y=1.0><Z=-5.0>>>>>"
        "<MObject=<MItem=<Id=\"base\"><UId=5><Active>><Object>>"
        "<MObject=<MItem=<Id=\"arm\"><UId=2><Active>><Object>>"
        "<MLight=<MItem=<Id=\"lamp\"><UId=3><Active>><Light=<Type=\"Spot\">>>"
        "<Trigger=<MItem=<Id=\"gate\"><UId=4><Active><Helper>><Item>>"
        "<Instance=<MItem=<Id=\"copy\"><UId=1><Active>><Template=\"self.zms\">>"
        "<MConstraint=<MItem=<UId=6>>>>"
        "<Links=<Link=<Item=2><Link=5>><Link=<Item=7><Link=0>><Link=<Item=-1>><Bogus>>"
        "<Skins=<Skin=<UId=5><Bone=<Index=0><UId=2>>>>"
        "<Constraints=<Constraint=<Uid=6><UidA=5>>>"
        "<Groups=<Group=<Id=\"pair\"><Item=2><Item=3><Item=9>><Group>>"
        "<Globals=<BackgroundColor=<X=0.5><Y=0.25><Z=1.0>><AmbientIntensity=2.0><VisualisationScale=2.0>"
        "<FogNear=1.0><FogFar=100.0><FogColor=<X=1.0><Y=1.0><Z=1.0>>>"
        "<Physics=<Frequency=30.0>><CurrentCamera=\"eye\">>\n";
    WriteWithTruncations("scene_file", "scene", ".zms", scene);
    // Bodies under constraints: a pendulum, a hinge to the world, one body
    // held on both sides, and entries naming masked, missing and foreign uids.
    const Bytes constraints =
        "<ZML=1.0>\n<Scene=<Items="
        "<MObject=<MItem=<Id=\"anchor\"><UId=3><Active><PhysicItem=<Mode=\"Static\">"
        "<Shapes=<PhysicShape=<Type=\"Sphere\"><Dimensions=<X=0.25><Y=0.25><Z=0.25>>>>>>"
        "<Object=<Item=<Position=<X=0.0><Y=10.0><Z=0.0>>>>>"
        "<MObject=<MItem=<Id=\"bob\"><UId=0><Active><PhysicItem=<Mode=\"Dynamic\">"
        "<Shapes=<PhysicShape=<Type=\"Box\"><Mass=1.0><Dimensions=<X=0.5><Y=0.5><Z=0.5>>>>>>"
        "<Object=<Item=<Position=<X=2.0><Y=10.0><Z=0.0>>>>>"
        "<MConstraint=<MItem=<Id=\"rod\"><UId=5><Active>><Constraint=<Type=\"Point\">"
        "<PivotA=<R0=<X=1.0><Y=0.0><Z=0.0><W=0.0>><R1=<X=0.0><Y=1.0><Z=0.0><W=0.0>>"
        "<R2=<X=0.0><Y=0.0><Z=1.0><W=0.0>><R3=<X=-2.0><Y=0.0><Z=0.0><W=1.0>>>>>"
        "<MConstraint=<MItem=<Id=\"hinge\"><UId=2><Active>><Constraint=<Type=\"Hinge\"><Spring>>>"
        "<MConstraint=<MItem=<Id=\"loose\"><UId=7><Active>><Constraint>>>"
        "<Constraints=<Constraint=<Uid=5><UidA=0><UidB=3>><Constraint=<Uid=2><UidA=6><UidB=-1>>"
        "<Constraint=<Uid=2><UidA=2>><Constraint=<Uid=2><UidA=3>><Constraint=<Uid=7><UidA=0><UidB=0>>"
        "<Constraint=<Uid=0><UidA=3>><Constraint=<Uid=4>><Constraint=<UidA=0>><Other>>"
        "<Physics=<Frequency=60.0>>>\n";
    // Entries name uid 6, which no item has, and -1. There are three entries for uid 2, one using
    // 2 as its own body, the same body 0 on both sides, constraint uid 0 which is a body, uid 4
    // with no bodies, and one without Uid.
    WriteWithTruncations("scene_file", "constraints", ".zms", constraints);
    // The largest 32-bit signed value as both an item uid and a link target.
    WriteSeed("scene_file", "huge-uid.zms",
              "<ZML=1.0>\n<Scene=<Items=<MObject=<MItem=<Id=\"far\"><UId=2147483647><Active>>>>"
              "<Links=<Link=<Item=2147483647><Link=0>>>>\n");
    // A view matrix, and a Tau block with frequency 0.
    WriteSeed("scene_file", "view.zms",
              "<ZML=1.0>\n<Scene=<ViewMatrix=<R0=<X=1.0><Y=0.0><Z=0.0><W=0.0>><R1=<X=0.0><Y=1.0><Z=0.0><W=0.0>>"
              "<R2=<X=0.0><Y=0.0><Z=1.0><W=0.0>><R3=<X=2.0><Y=3.0><Z=4.0><W=1.0>>><Tau=<Frequency=0.0>>>\n");
    WriteSeed("scene_file", "wrong-root.zms", "<ZML=1.0>\n<Environment=<Items>>\n");
    // A terrain with a heightmap shape, one texture layer and a heightmap that names its data
    // file.
    WriteSeed("scene_file", "terrain.zms",
              "<ZML=1.0>\n<Scene=<Items=<MTerrain=<MItem=<Id=\"land\"><UId=0><Active>"
              "<PhysicItem=<Mode=\"Static\"><Shapes=<PhysicShape=<Type=\"Heightmap\">>>>>"
              "<Terrain=<Width=4.0><Height=4.0><Layers=<Layer=<Index=1><Diffuse=\"grass.tga\">>>"
              "<Heightmap=<Width=4><Height=4><Ppm=1.0><Data=\"land.raw\">>>>>>\n");
}

int main(int argc, char** argv) {
    // Exactly one argument, the corpus directory, is accepted.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus directory>\n");
        return 1;
    }
    g_root = argv[1];
    // The sections run in this fixed order, each writing its own target directories. A failure in
    // one is only recorded, so all of them run.
    MakeZmlSeeds();
    MakeArchiveSeeds();
    MakePictureSeeds();
    MakeWavSeeds();
    MakeGeometrySeeds();
    MakeMaterialSeeds();
    MakeSquirrelSeeds();
    MakeSceneSeeds();
    MakeItemSeeds();
    MakeCameraSeeds();
    MakeRasterFontSeeds();
    MakeScriptUnitSeeds();
    MakeSpriteSeeds();
    MakeTextLayoutSeeds();
    MakeWidgetSeeds();
    MakeManagedItemSeeds();
    MakeSceneFileSeeds();
    // Exits with 1 when any Fail was recorded and 0 otherwise.
    return g_failed ? 1 : 0;
}

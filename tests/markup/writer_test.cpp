/*
 * Tests the ZML writer by serializing zMetafile trees built in code and comparing the text with
 * expected output, with the log lines caught by LogCapture, and with what ParseMetafile reads
 * back. Serialize checks SerializeMetafile's success flag and still hands back whatever text was
 * produced, so a failing save can be checked for the partial output it leaves. RoundTrip and
 * WrittenFloat build on Serialize. The first compares DumpTree of a document with DumpTree of its
 * reparsed copy, and the second cuts one float's text out of a one-tag document. The last test
 * fills random trees in both binary encodings and requires every one to read back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "markup/block_allocator.h"
#include "markup/reader.h"
#include "markup/writer.h"
#include "tests/markup/tree_dump.h"
#include "tests/support/log_capture.h"

namespace {

// Every written document begins with this line, an empty one included, so each expected text is
// Header followed by the tags.
const std::string Header = "<ZML=1.0>\n";

// Checks the success flag against expectSuccess but returns the text either way. After a refused
// string the text stays empty, while a list value or a failed binary buffer leaves whatever was
// written up to that point.
std::string Serialize(const zMetafile& doc, bool expectSuccess = true) {
    std::string text;
    EXPECT_EQ(SerializeMetafile(doc, text), expectSuccess);
    return text;
}

// Writes, reads back and gives the tree read.
std::string RoundTrip(const zMetafile& doc) {
    // The text is streamed into the failure message, so a parse error shows the document that
    // caused it.
    const std::string text = Serialize(doc);
    zMetafile back;
    EXPECT_TRUE(ParseMetafile(text.data(), text.size(), back)) << text;
    return DumpTree(back);
}

// Writes one float tag and returns only its value text. For 1.5f the output is Header plus
// "<F=1.500000>\n", and the substring between "<F=" and the next '>' is "1.500000".
std::string WrittenFloat(f32 value) {
    zMetafile doc;
    doc.AddRoot(new zMetaTag("F", value));
    const std::string text = Serialize(doc);
    // The search skips the header, which holds "<ZML=" but never "<F=". Adding 3 steps past the
    // three characters of "<F=".
    const size_t begin = text.find("<F=") + 3;
    return text.substr(begin, text.find('>', begin) - begin);
}

}  // namespace

TEST(ZmlWriter, GoldenDocumentInBothEncodings) {
    zMetafile doc;
    zMetaTag* root = doc.AddRoot(new zMetaTag("R"));
    root->AddChild(new zMetaTag("F", 1.5f));
    root->AddChild(new zMetaTag("B", "Cat", 3));
    // With no method set, binary values use the default encoding. The second expectation shows the
    // same three bytes after switching to BinaryMethodAscii, while the float line is unchanged, so
    // the method affects only binary values.
    EXPECT_EQ(Serialize(doc), Header + "<R=\n\t<F=1.500000>\n\t<B==3:3@\nm\x8b\x9e>\n>\n");
    doc.SetBinaryMethod(BinaryMethodAscii);
    EXPECT_EQ(Serialize(doc), Header + "<R=\n\t<F=1.500000>\n\t<B==6:3\n#0V%T\n>\n>\n");
}

TEST(ZmlWriter, ValueForms) {
    zMetafile doc;
    // A document with no roots writes nothing after the header.
    EXPECT_EQ(Serialize(doc), Header);
    zMetaTag* root = doc.AddRoot(new zMetaTag("R"));
    zMetaTag* child = root->AddChild(new zMetaTag("C"));
    child->AddChild(new zMetaTag("N"));
    child->AddChild(new zMetaTag("I", -42));
    child->AddChild(new zMetaTag("T", true));
    child->AddChild(new zMetaTag("U", false));
    child->AddChild(new zMetaTag("S", "a b"));
    // A binary value with null data and length 0 is written as a bare tag, the same as the
    // valueless N.
    child->AddChild(new zMetaTag("E", nullptr, 0));
    EXPECT_EQ(Serialize(doc), Header +
                                  "<R=\n\t<C=\n\t\t<N>\n\t\t<I=-42>\n\t\t<T=True>\n\t\t<U=False>\n"
                                  "\t\t<S=\"a b\">\n\t\t<E>\n\t>\n>\n");
}

TEST(ZmlWriter, FloatsReadBackAsTheSameValue) {
    struct Case {
        f32 value;
        const char* text;
    };
    // Each case pins the exact text. 1e-7f would be 0.000000 at six decimals, so more digits
    // appear, and 0.333333343f needs eight decimals to come back as the same float. -0.0f keeps
    // its sign.
    const std::vector<Case> cases = {
        {0.5f, "0.500000"},
        {1.5f, "1.500000"},
        {-2.25f, "-2.250000"},
        {0.1f, "0.100000"},
        {-0.0f, "-0.000000"},
        {1e-7f, "0.0000001"},
        {123456.789f, "123456.789062"},
        {16777216.0f, "16777216.000000"},
        {0.333333343f, "0.33333334"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrittenFloat(c.value), c.text) << c.value;

    // Every written float parses back bit for bit, down to denormals.
    std::mt19937 random(7);
    // Fixed edge values: the smallest normal, the smallest denormal, the largest finite float, a
    // tiny negative, and two values near half of the sixth decimal place.
    std::vector<f32> values = {1.17549435e-38f, 1.40129846e-45f, 3.40282347e+38f, -1e-30f, 5e-7f, 4.9e-7f};
    for (int i = 0; i < 2000; ++i) {
        // Raw 32-bit patterns from the seeded generator cover every exponent. NaN and infinity
        // patterns are dropped, because they are written as 0 (next test) and could not read back.
        u32 bits = random();
        f32 value;
        std::memcpy(&value, &bits, sizeof(value));
        if (std::isfinite(value)) values.push_back(value);
    }
    for (f32 value : values) {
        const std::string text = WrittenFloat(value);
        const std::string input = Header + "<F=" + text + ">";
        zMetafile back;
        ASSERT_TRUE(ParseMetafile(input.data(), input.size(), back)) << text;
        const f32 read = back.GetFloat("F;", 0.0f);
        // Compared by bytes rather than with ==, so -0.0f read as 0.0f, or a shifted denormal,
        // counts as a failure.
        EXPECT_EQ(std::memcmp(&read, &value, sizeof(value)), 0) << text;
    }
}

TEST(ZmlWriter, NonFiniteFloatsAreWrittenAsZero) {
    // Each non-finite value is written as 0.000000 with a notice, and Serialize's default
    // expectation shows that the save still succeeds.
    for (f32 value : {std::nanf(""), INFINITY, -INFINITY}) {
        zMetafile doc;
        doc.AddRoot(new zMetaTag("F", value));
        LogCapture capture;
        EXPECT_EQ(Serialize(doc), Header + "<F=0.000000>\n");
        EXPECT_EQ(capture.Text(), "[*] Tag 'F' holds a float that is not finite, written as 0.\n");
    }
}

// Strings are written as they stand and read back byte for byte; one the
// reader would end early or run past is refused, with the tag named.
TEST(ZmlWriter, StringsAreWrittenAsTheyStandOrRefused) {
    struct Case {
        const char* value;
        bool storable;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {"\\a", true},                       // backslash first
        {"a\\b", true},                      // in the middle
        {"ab\\\\", true},                    // an even run at the end
        {"\\\\\\\\", true},
        {"c:\\data\\x.tga", true},           // Windows path
        {"c:/data\\sub/x.tga", true},
        {"\\\\server\\share\\x.zms", true},  // UNC path
        {"\\\\server\\share\\\\", true},
        {"a\\\"b", true},                    // a quote kept by its backslash
        {"\\\"", true},
        {"\\\"\\\"\\\\", true},
        {"tab\tline\nend", true},
        {"<Tag=1> // /* */", true},
        {"a\"b", false},                     // a bare quote ends the text
        {"\"", false},
        {"\"start", false},
        {"end\"", false},
        {"a\\\\\"b", false},                 // the backslash keeps the other one, not the quote
        {"\\", false},                       // a final backslash keeps the closing quote
        {"c:\\levels\\", false},
        {"\\\\\\", false},
    };
    for (const Case& c : cases) {
        zMetafile doc;
        doc.AddRoot(new zMetaTag("S", c.value));
        LogCapture capture;
        std::string text;
        EXPECT_EQ(SerializeMetafile(doc, text), c.storable) << c.value;
        if (c.storable) {
            // A stored string appears between quotes exactly as given, with nothing escaped, and
            // the same bytes come back from the parsed tag.
            EXPECT_EQ(text, Header + "<S=\"" + c.value + "\">\n") << c.value;
            EXPECT_EQ(capture.Text(), "") << c.value;
            zMetafile back;
            ASSERT_TRUE(ParseMetafile(text.data(), text.size(), back)) << c.value;
            const char* read = nullptr;
            ASSERT_TRUE(back.GetTag("S;", false)->GetValue().GetString(read)) << c.value;
            EXPECT_EQ(std::string(read), c.value);
        } else {
            // A refused string leaves the output text empty and logs one error naming the tag.
            EXPECT_EQ(text, "") << c.value;
            EXPECT_EQ(capture.Text(), "[!] Tag 'S' holds a string that ZML cannot store (a double quote, or a "
                                      "backslash at its end).\n")
                << c.value;
        }
    }
}

TEST(ZmlWriter, UnstorableStringFailsTheTagBeforeAnyOfItIsWritten) {
    zMetafile doc;
    zMetaTag* root = doc.AddRoot(new zMetaTag("R"));
    root->AddChild(new zMetaTag("Path", "c:\\x\\"));
    // Children of a value tag are never written, so never refused.
    zMetaTag* value = doc.AddRoot(new zMetaTag("V", 1));
    // AppendUnlinked puts a child holding a bare quote under a tag that has a value. Such children
    // are skipped, so this one is never checked.
    value->GetChildren().AppendUnlinked(new zMetaTag("Q", "\""));
    LogCapture capture;
    std::string text;
    EXPECT_FALSE(SerializeMetafile(doc, text));
    // Only the Path error is logged, so V's children notice never appears on this failed save.
    EXPECT_EQ(capture.Text(), "[!] Tag 'Path' holds a string that ZML cannot store (a double quote, or a "
                              "backslash at its end).\n");
    // With R emptied, the save succeeds. R becomes a bare tag, V keeps its value, and the skipped
    // Q child only draws the notice.
    root->ClearValueAndChildren();
    capture.Reset();
    EXPECT_TRUE(SerializeMetafile(doc, text));
    EXPECT_EQ(text, Header + "<R>\n<V=1>\n");
    EXPECT_EQ(capture.Text(), "[*] Tag 'V' holds a value; its children are not written.\n");
}

TEST(ZmlWriter, ListValueFailsTheDocument) {
    zMetafile doc;
    zMetaTag* list = doc.AddRoot(new zMetaTag("L"));
    list->GetValue().SetList();
    doc.AddRoot(new zMetaTag("After"));
    LogCapture capture;
    // Output stops right after the tag name, with no closing '>' and no After tag, and the save
    // reports failure.
    EXPECT_EQ(Serialize(doc, false), Header + "<L");
    EXPECT_EQ(capture.Text(), "[!] No method to output tag 'L' type.\n");
}

TEST(ZmlWriter, ValueTagDropsItsChildrenWithAWarning) {
    zMetafile doc;
    zMetaTag* tag = doc.AddRoot(new zMetaTag("A"));
    tag->AddChild(new zMetaTag("B"));
    tag->GetValue().SetInt(5);
    LogCapture capture;
    EXPECT_EQ(Serialize(doc), Header + "<A=5>\n");
    EXPECT_EQ(capture.Text(), "[*] Tag 'A' holds a value; its children are not written.\n");
}

// Two routes to a binary buffer failure, an unknown method number and an armed allocation failure,
// must give the same result: B written without a value, After still written, one error line and a
// failed save.
TEST(ZmlWriter, BinaryEncodingFailureLosesDataAndSaysSo) {
    const auto build = [](zMetafile& doc) {
        doc.AddRoot(new zMetaTag("B", "abc", 3));
        doc.AddRoot(new zMetaTag("After", 1));
    };
    const std::string expected = Header + "<B>\n<After=1>\n";
    const std::string message = "[!] Tag 'B' failed to allocate internal binary buffer.\n";
    {
        zMetafile doc;
        build(doc);
        doc.SetBinaryMethod(7);
        LogCapture capture;
        EXPECT_EQ(Serialize(doc, false), expected);
        EXPECT_EQ(capture.Text(), message);
    }
    {
        zMetafile doc;
        build(doc);
        LogCapture capture;
        // Armed only around Serialize and disarmed before the expectations, so the checks
        // themselves allocate normally.
        ArmBlockAllocationFailure(0);
        const std::string text = Serialize(doc, false);
        DisarmBlockAllocationFailure();
        EXPECT_EQ(text, expected);
        EXPECT_EQ(capture.Text(), message);
    }
}

TEST(ZmlWriter, UnreadableTagNamesAreLeftOutAndTheSaveFails) {
    // Each name would end early on reading and change or break the tree.
    for (const char* name : {"My Key", "Light-1", "a:b", "x/y", "q\"", "t<u", "n=1", "tab\tname"}) {
        zMetafile doc;
        zMetaTag* root = doc.AddRoot(new zMetaTag("R"));
        root->AddChild(new zMetaTag("Before", 1));
        // The bad tag carries a child, and Inner vanishes with it. Before and After around it are
        // still written, and the text still parses.
        root->AddChild(new zMetaTag(name))->AddChild(new zMetaTag("Inner", 2));
        root->AddChild(new zMetaTag("After", 3));
        LogCapture capture;
        const std::string text = Serialize(doc, false);
        EXPECT_EQ(text, Header + "<R=\n\t<Before=1>\n\t<After=3>\n>\n") << name;
        EXPECT_EQ(capture.Text(), std::string("[!] Tag name '") + name + "' cannot be read back as ZML; tag not written.\n")
            << name;
        zMetafile back;
        EXPECT_TRUE(ParseMetafile(text.data(), text.size(), back)) << name;
    }
    // Names made of other characters, the empty one included, read back.
    zMetafile doc;
    // These names, the empty one and one of multi-byte characters included, survive a round trip
    // unchanged.
    doc.AddRoot(new zMetaTag("Name_2.x#@!", 1));
    doc.AddRoot(new zMetaTag(""));
    doc.AddRoot(new zMetaTag("\xC3\xA9t\xC3\xA9", "s"));
    EXPECT_EQ(RoundTrip(doc), DumpTree(doc));
}

TEST(ZmlWriter, EmptyBinaryReadsBackWithoutValue) {
    zMetafile doc;
    // Empty data with a non-null pointer is also written as a bare tag, so it reads back as a tag
    // with no value, dumped as just its name.
    doc.AddRoot(new zMetaTag("E", "", 0));
    EXPECT_EQ(Serialize(doc), Header + "<E>\n");
    EXPECT_EQ(RoundTrip(doc), "E\n");
}

TEST(ZmlWriter, GeneratedTreesRoundTrip) {
    std::mt19937 random(1234);
    // Every choice comes from the seeded generator, so each run builds the same trees.
    const auto pick = [&](u32 count) { return static_cast<u32>(random() % count); };
    const auto randomText = [&]() {
        // Quotes only where a backslash keeps them, backslashes in pairs or
        // before another character: every text the writer can store.
        static const char* const pieces[] = {"a", "b", " ", "Z", "0", "9", "_", "<", ">", "=", ":", ";",
                                             "#", "/", "*", "-", "\t", "\\\"", "\\\\", "\\x"};
        std::string text;
        // Between 0 and 11 pieces, each drawn from the table above.
        for (u32 i = pick(12); i > 0; --i) text += pieces[pick(sizeof(pieces) / sizeof(pieces[0]))];
        return text;
    };
    std::function<void(zMetaTag*, int)> fill = [&](zMetaTag* parent, int depth) {
        for (u32 i = pick(5); i > 0; --i) {
            // Names T0 to T99, which may repeat among siblings.
            const std::string name = "T" + std::to_string(pick(100));
            zMetaTag* tag = nullptr;
            // Below depth 4 the draw covers cases 0 to 6, and the default case nests another
            // level. From depth 4 it covers only 0 to 5, so no tag nests deeper.
            switch (pick(depth < 4 ? 7 : 6)) {
            case 0:
                tag = new zMetaTag(name.c_str(), static_cast<i32>(random()));
                break;
            case 1: {
                u32 bits = random();
                f32 value;
                std::memcpy(&value, &bits, sizeof(value));
                // Non-finite patterns are swapped for 1.25f, since they would be written as 0 and
                // the round trip would differ.
                tag = new zMetaTag(name.c_str(), std::isfinite(value) ? value : 1.25f);
                break;
            }
            case 2:
                tag = new zMetaTag(name.c_str(), pick(2) == 0);
                break;
            case 3:
                tag = new zMetaTag(name.c_str(), randomText().c_str());
                break;
            case 4: {
                std::string bytes;
                // At least one byte, since an empty binary reads back as a tag with no value (see
                // EmptyBinaryReadsBackWithoutValue).
                for (u32 n = 1 + pick(200); n > 0; --n) bytes += static_cast<char>(random());
                tag = new zMetaTag(name.c_str(), bytes.data(), static_cast<u32>(bytes.size()));
                break;
            }
            case 5:
                tag = new zMetaTag(name.c_str());
                break;
            default:
                tag = new zMetaTag(name.c_str());
                fill(tag, depth + 1);
                break;
            }
            parent->AddChild(tag);
        }
    };
    for (int round = 0; round < 40; ++round) {
        zMetafile doc;
        // Even rounds use yEnc and odd rounds ASCII, so each encoding gets 20 random documents.
        doc.SetBinaryMethod(round % 2 == 0 ? BinaryMethodYEnc : BinaryMethodAscii);
        // Three roots named Root, each filled from depth 0.
        for (int r = 0; r < 3; ++r) fill(doc.AddRoot(new zMetaTag("Root")), 0);
        EXPECT_EQ(RoundTrip(doc), DumpTree(doc)) << "round " << round;
    }
}

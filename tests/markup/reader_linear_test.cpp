// The reader's work grows with its input, not with its square: a hostile
// run of backslashes or of names read at two sizes, the larger twice the
// smaller, costs twice the work (the bytes and entries the reader looks at,
// core/work_count.h), where a search again per character would cost four
// times. The counts are exact, so a loaded machine does not change them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/work_count.h"
#include "markup/reader.h"
#include "tests/support/log_capture.h"

namespace {

const std::string Header = "<ZML=1.0>\n";

// The reader's work on input, whose parse must give parses.
u64 ParseWork(const std::string& input, bool parses) {
    zMetafile doc;
    LogCapture capture;
    const u64 before = GetWorkCount(WorkMarkupScan);
    EXPECT_EQ(ParseMetafile(input.data(), input.size(), doc), parses);
    return GetWorkCount(WorkMarkupScan) - before;
}

// The input that input(size) makes at twice the size costs at most twice the
// work, and a tenth more for what does not grow with it.
void ExpectLinear(const std::function<std::string(size_t)>& input, size_t size, bool parses) {
    const u64 small = ParseWork(input(size), parses);
    const u64 large = ParseWork(input(2 * size), parses);
    EXPECT_GT(small, size / 2) << "the reader's work is not counted";
    EXPECT_LE(large, 2 * small + small / 10) << "work " << small << " at size " << size;
}

constexpr size_t RunLength = 500000;

}  // namespace

TEST(ZmlReaderLinear, QuotedStringOfBackslashesIsReadInLinearTime) {
    // Each backslash escapes the next one; the closing quote is far away.
    ExpectLinear([](size_t size) { return Header + "<A=\"" + std::string(size, '\\') + "\">"; }, RunLength, true);
    // Unclosed: every escaped quote looks like the end of the text.
    const auto quotes = [](size_t size) {
        std::string input = Header + "<A=\"";
        for (size_t i = 0; i < size / 2; ++i) input += "\\\"";
        return input + ">";
    };
    ExpectLinear(quotes, RunLength, false);
    // The same in #append and #include arguments.
    ExpectLinear([](size_t size) { return Header + "<A=#append(\"" + std::string(size, '\\') + "\")>"; }, RunLength,
                 true);
}

TEST(ZmlReaderLinear, LongBackslashRunsReadBackAsTheyStand) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "\\\\\\\"x\\y";
    const std::string input = Header + "<A=\"" + text + "\">";
    zMetafile doc;
    ASSERT_TRUE(ParseMetafile(input.data(), input.size(), doc));
    const std::string expected = text;
    const char* value = nullptr;
    ASSERT_TRUE(doc.GetTag("A;", false)->GetValue().GetString(value));
    EXPECT_EQ(value, expected);
}

TEST(ZmlReaderLinear, ManyNamesSharingTheirEdgesAreReadInLinearTime) {
    // Names alike in their first and last eight bytes, different between.
    const auto names = [](size_t count) {
        std::string input = Header;
        char middle[24];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(middle, sizeof(middle), "%08zu", i);
            input += std::string("<Nabcdefg") + middle + "zyxwvuts>";
        }
        return input;
    };
    ExpectLinear(names, 20000, true);
}

TEST(ZmlReaderLinear, ProjectFileWithATwoMegabyteClassNameLoadsInLinearTime) {
    // A class name written as a Windows path: a backslash every few bytes.
    const auto project = [](size_t size) {
        std::string name;
        while (name.size() < size) name += "Units\\Cls";
        return Header + "<Environment=\n<Name=\"Big\">\n<ScriptUnit=<Script=\"big.nut\"><Class=\"" + name + "\">>\n>\n";
    };
    ExpectLinear(project, 1000000, true);
}

TEST(ZmlReaderLinear, AppendArgumentsNamingLateTagsAreReadInLinearTime) {
    // Every argument names a different root, the last ones first: a search
    // through the roots for each would cost their number squared.
    const auto appending = [](size_t roots) {
        std::string input = Header;
        char tag[48];
        for (size_t i = 0; i < roots; ++i) {
            std::snprintf(tag, sizeof(tag), "<r%06zu=\"x\">\n", i);
            input += tag;
        }
        input += "<Joined=#append(";
        for (size_t i = 0; i < roots; ++i) {
            std::snprintf(tag, sizeof(tag), "<r%06zu> ", roots - 1 - i);
            input += tag;
        }
        return input + ")>\n";
    };
    ExpectLinear(appending, 20000, true);
    zMetafile doc;
    const std::string input = appending(20000);
    ASSERT_TRUE(ParseMetafile(input.data(), input.size(), doc));
    const char* joined = nullptr;
    ASSERT_TRUE(doc.GetTag("Joined;", false)->GetValue().GetString(joined));
    EXPECT_EQ(std::string(joined), std::string(20000, 'x'));
}

TEST(ZmlReaderLinear, AppendFindsTheFirstTagOfANameAlsoAmongTagsReadAfterEarlierLookups) {
    const std::string input = Header +
                              "<A=\"1\"><R=<B=\"2\"><J=#append(<A> <R:B;>)><B=\"3\"><C=\"4\">"
                              "<K=#append(<R:C;> <R:B;> <A>)>><D=\"5\"><E=#append(<R:K;> <D> <R:J;> <::R:B;>)>";
    zMetafile doc;
    ASSERT_TRUE(ParseMetafile(input.data(), input.size(), doc));
    const char* text = nullptr;
    ASSERT_TRUE(doc.GetTag("E;", false)->GetValue().GetString(text));
    EXPECT_EQ(std::string(text), "421" "5" "12" "2");
}

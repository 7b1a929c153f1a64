// Every script under SQ_SCRIPTS runs through the SQ_RUNNER program and must print, write to
// standard error and exit as its comments state (tests/support/script_fixtures.h); and every
// script, pending ones too, runs again plain (`sq -p`: no fused opcodes, no shortcuts) and must
// print, write to standard error and exit byte for byte as it does with them. Built into each
// test program that keeps scripts, with that program's SQ_SCRIPTS and scratch folder SQ_SCRATCH.
#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/script_fixtures.h"

namespace {

// Empty when both texts are equal; otherwise the first line where they part, from each.
std::string FirstDifference(const std::string& withShortcuts, const std::string& plain) {
    if (withShortcuts == plain) return std::string();
    size_t at = 0, line = 1;
    while (at < withShortcuts.size() && at < plain.size() && withShortcuts[at] == plain[at]) {
        if (withShortcuts[at] == '\n') line++;
        at++;
    }
    size_t start = withShortcuts.rfind('\n', at == 0 ? 0 : at - 1);
    start = (start == std::string::npos || at == 0) ? 0 : start + 1;
    auto lineOf = [start](const std::string& text) {
        if (start >= text.size()) return std::string("(the text ended)");
        size_t end = text.find('\n', start);
        return "\"" + text.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\"";
    };
    return "line " + std::to_string(line) + " with shortcuts " + lineOf(withShortcuts) + ", plain " +
           lineOf(plain);
}

class Script : public ::testing::TestWithParam<std::string> {};

TEST_P(Script, DoesWhatItsCommentsState) {
    std::string report = CheckScript(SQ_RUNNER, SQ_SCRIPTS, GetParam(), SQ_SCRATCH);
    if (IsPendingScript(GetParam())) {
        if (!report.empty()) GTEST_SKIP() << GetParam() << ".nut is pending: " << report;
        FAIL() << GetParam() << ".nut passes: move it from pending/ to its feature folder";
    }
    EXPECT_TRUE(report.empty()) << GetParam() << ".nut: " << report;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Script, ::testing::ValuesIn(ScriptNames(SQ_SCRIPTS)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return ScriptTestName(info.param);
                         });

class PlainRun : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainRun, MatchesTheRunWithShortcuts) {
    bool found = false;
    ScriptExpectation expectation =
        ParseScriptExpectation(ReadWholeFile(std::string(SQ_SCRIPTS) + "/" + GetParam() + ".nut", &found));
    ASSERT_TRUE(found) << GetParam();
    // One scratch folder for both runs: a script sees the same paths either way.
    const std::string scratch = std::string(SQ_SCRATCH) + "_both_ways";
    ScriptRun withShortcuts = RunScript(SQ_RUNNER, SQ_SCRIPTS, GetParam(), expectation, scratch);
    ScriptRun plain = RunScript(SQ_RUNNER, SQ_SCRIPTS, GetParam(), expectation, scratch, "-p");
    ASSERT_TRUE(withShortcuts.exited) << GetParam() << ".nut: " << withShortcuts.errorOutput;
    ASSERT_TRUE(plain.exited) << GetParam() << ".nut, plain: " << plain.errorOutput;
    EXPECT_EQ(FirstDifference(withShortcuts.output, plain.output), "") << GetParam() << ".nut, output";
    EXPECT_EQ(FirstDifference(withShortcuts.errorOutput, plain.errorOutput), "")
        << GetParam() << ".nut, standard error";
    EXPECT_EQ(withShortcuts.exitCode, plain.exitCode) << GetParam() << ".nut, exit code";
}

INSTANTIATE_TEST_SUITE_P(BothWays, PlainRun, ::testing::ValuesIn(ScriptNames(SQ_SCRIPTS)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return ScriptTestName(info.param);
                         });

// Each script lives in a feature folder, so the listing must find them there.
TEST(ScriptListing, FindsScriptsInFeatureFolders) {
    std::vector<std::string> names = ScriptNames(SQ_SCRIPTS);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_NE(name.find('/'), std::string::npos) << name;
}

} // namespace

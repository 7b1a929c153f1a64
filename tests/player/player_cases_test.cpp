// The black-box catalogue: one test per folder of tests/player/cases, each a
// run of the player with its files and the console it must show
// (tests/player/cases/README.md). A new scenario is a new folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/player/player_run.h"
#include "tests/support/temporary_directory.h"

namespace {

const std::filesystem::path CasesFolder = ZE_PLAYER_CASES;

// The folders of the catalogue, sorted by name.
std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(CasesFolder, failed))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PlayerCatalogue : public ::testing::TestWithParam<std::string> {};

TEST_P(PlayerCatalogue, Run) {
    PlayerCase playerCase;
    std::string error;
    ASSERT_TRUE(ReadCaseFolder(CasesFolder / GetParam(), playerCase, error)) << error;
    TemporaryDirectory temporary{"player_run", false};
    ASSERT_FALSE(temporary.Path().empty());
    const RunResult run = RunCase(temporary.Path(), playerCase);
    SCOPED_TRACE("console:\n" + run.output + "\nerrors:\n" + run.errors);
    ExpectConsole(playerCase, run);
}

// A test name holds letters, digits and underscores only.
std::string TestNameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, PlayerCatalogue, ::testing::ValuesIn(CaseNames()), TestNameOf);

// A wrong path would make the whole catalogue vanish without a failure.
TEST(PlayerCatalogueFolder, HoldsCases) {
    EXPECT_FALSE(CaseNames().empty()) << CasesFolder;
}

} // namespace

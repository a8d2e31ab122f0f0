// Naming a simulated installation: the board list and TELLAN_SIM_BOARDS.
#include "tellansim/kit/installation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tellan::sim {
namespace {

// Reduces an installation to its device ids in board order, so that a list compares in one
// expectation.
std::vector<std::uint16_t> Ids(const Installation& installation) {
  std::vector<std::uint16_t> ids;
  for (const BoardModel& b : installation.boards) ids.push_back(b.deviceId);
  return ids;
}

TEST(Installation, ParsesBoardLists) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> ids;
  };
  // Ids are hexadecimal with or without 0x, and blanks around them are ignored. An empty list is
  // valid and means no boards, which differs from a parse failure.
  for (const Case& c : std::vector<Case>{
           {"9080,9080,9050", {0x9080, 0x9080, 0x9050}},
           {" 0x9052 , 9080", {0x9052, 0x9080}},
           {"9050", {0x9050}},
           {"", {}},
       }) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseBoardList(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(Ids(*parsed), c.ids);
  }
  // The last entry guards the range: 0x19080 cut to 16 bits would pass as 0x9080.
  for (const char* bad : {"9080,9999", "9080,,9050", "9080;9050", "x9080", "19080"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseBoardList(bad).has_value());
  }
  // Starts with one board and adds kMaxSimulatedBoards more, so the list is exactly one over the
  // limit.
  std::string many = "9080";
  for (std::size_t i = 1; i <= kMaxSimulatedBoards; ++i) many += ",9080";
  EXPECT_FALSE(ParseBoardList(many).has_value());
}

TEST(Installation, EnvironmentNamesTheBoardsOrTheDefaultIsUsed) {
  const std::vector<std::uint16_t> defaults{0x9080, 0x9080, 0x9050};
  EXPECT_EQ(Ids(DefaultInstallation()), defaults);

  ::unsetenv("TELLAN_SIM_BOARDS");
  EXPECT_EQ(Ids(InstallationFromEnvironment()), defaults);
  ::setenv("TELLAN_SIM_BOARDS", "9052,9080", 1);
  EXPECT_EQ(Ids(InstallationFromEnvironment()), (std::vector<std::uint16_t>{0x9052, 0x9080}));
  ::setenv("TELLAN_SIM_BOARDS", "", 1);
  // A variable set to nothing asks for no boards; only an unset or unparsable one falls back to
  // the defaults.
  EXPECT_TRUE(InstallationFromEnvironment().boards.empty());
  ::setenv("TELLAN_SIM_BOARDS", "bogus", 1);
  EXPECT_EQ(Ids(InstallationFromEnvironment()), defaults);
  ::unsetenv("TELLAN_SIM_BOARDS");
}

}  // namespace
}  // namespace tellan::sim

// The JSON flavour (Morvane.Json) beyond the scenarios of the output: its strings.
#include "output/json.h"

#include <gtest/gtest.h>

#include "tests/outcome_text.h"

namespace morvane {
namespace {

// The flavour's marker, which TTestOutcome uses to pick the JSON output.
constexpr std::string_view kJson = "Morvane.Json";

TEST(JsonOutput, Strings) {
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Json;
  };
  const TCase cases[] = {
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line ends and tab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {"other control characters", "\x01\x1f\0"s, "\"\\u0001\\u001F\\u0000\""},
      {"delete and slash pass", "\x7f/", "\"\x7f/\""},
      {"UTF-8 unchanged", "L\xC3\xBC" "fter \xE2\x82\xAC", "\"L\xC3\xBC" "fter \xE2\x82\xAC\""},
  };
  for (const TCase& c : cases) {
    std::string out;
    AppendJsonString(out, c.Text);
    EXPECT_EQ(out, c.Json) << c.Name;
  }
}

// A profile's texts enter the result as UTF-8, whichever way the profile was saved.
TEST(JsonOutput, ProfileTextsEnterAsUtf8) {
  struct TCase {
    const char* Name;
    std::string Written;
    std::string Json;
  };
  const TCase cases[] = {
      {"Windows-1252 as UTF-8", "L\xFC" "fter \x80", "\"L\xC3\xBC" "fter \xE2\x82\xAC\""},
      {"a lead byte at the end", "x\xC3", "\"x\xC3\x83\""},
      {"UTF-8 unchanged", "L\xC3\xBC" "fter", "\"L\xC3\xBC" "fter\""},
      {"Windows-1252 beside escapes", "\"\xFC\"\x01", "\"\\\"\xC3\xBC\\\"\\u0001\""},
  };
  for (const TCase& c : cases) {
    TTestOutcome out(kJson);
    out.ReachController();
    // The same text is given as the channel's name and as its unit, so the search below checks
    // both conversions.
    out.AddChannel({1, c.Written, 1, c.Written, tfInt, 0x0001});
    out.EndNormally();
    // A lead byte at the end is read as Windows-1252: 0xC3 becomes C3 83.
    EXPECT_NE(out.Written().find("\"name\":" + c.Json + ",\"value\":1,\"unit\":" + c.Json + ","), std::string::npos)
        << c.Name << ": " << out.Text();
  }
}

}  // namespace
}  // namespace morvane

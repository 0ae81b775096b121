// The JSON flavour (Morvane.Json) beyond the scenarios of the output: its strings.
#include "output/json.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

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
      {"other control characters", "\x01\x1f\0"s, "\"\\u0001\\u001f\\u0000\""},
      {"delete and slash pass", "\x7f/", "\"\x7f/\""},
      {"UTF-8 unchanged", "L\xC3\xBC" "fter \xE2\x82\xAC", "\"L\xC3\xBC" "fter \xE2\x82\xAC\""},
      {"Windows-1252 as UTF-8", "L\xFC" "fter \x80", "\"L\xC3\xBC" "fter \xE2\x82\xAC\""},
      {"a lead byte at the end", "x\xC3", "\"x\xC3\x83\""},
  };
  for (const TCase& c : cases) {
    std::string out;
    AppendJsonString(out, c.Text);
    EXPECT_EQ(out, c.Json) << c.Name;
  }
}

}  // namespace
}  // namespace morvane

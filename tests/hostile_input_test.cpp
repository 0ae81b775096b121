// What a profile or a parameter may hold that the sensor must pass on safely: addresses written
// with leading zeros and control characters in texts of the XML document.
#include <gtest/gtest.h>

#include "output/output.h"
#include "plc/connection.h"

namespace morvane {
namespace {

TEST(Address, LeadingZerosBecomePlainDecimal) {
  struct TCase {
    const char* Written;
    const char* Passed;
  };
  const TCase cases[] = {
      {"192.168.000.010", "192.168.0.10"},
      {"127.000.000.045", "127.0.0.45"},
      {"010.001.002.003", "10.1.2.3"},
      {"000.000.000.000", "0.0.0.0"},
      {"192.168.0.0010", "192.168.0.10"},
      {"192.168.0.10", "192.168.0.10"},
      {"255.255.255.255", "255.255.255.255"},
      // Anything else passes unchanged.
      {"192.168.0.256", "192.168.0.256"},
      {"192.168.0", "192.168.0"},
      {"192.168.0.1.5", "192.168.0.1.5"},
      {"192.168.0.1.", "192.168.0.1."},
      {".192.168.0.1", ".192.168.0.1"},
      {"192.168..1", "192.168..1"},
      {"192.168.010.1 ", "192.168.010.1 "},
      {" 192.168.010.1", " 192.168.010.1"},
      {"0x7f.0.0.1", "0x7f.0.0.1"},
      {"plc-7.example", "plc-7.example"},
      {"", ""},
      {"99999999999999999999.0.0.1", "99999999999999999999.0.0.1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PlainIpv4Address(c.Written), c.Passed) << '"' << c.Written << '"';
}

TEST(XmlText, ControlCharactersBecomeQuestionMarks) {
  using namespace std::string_literals;
  const std::string name = "T1: A\0B\x01\x1f\x7f\tC"s;
  TSensorOutput xml;
  xml.WriteChannel(name, "1", "u\x1a");
  xml.ReportError("bad\x0b\x0c" "end");
  EXPECT_EQ(xml.Text(),
            "\r\n<Result><Channel>T1: A?B??\x7f\tC</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>u?</CustomUnit>\r\n<Value>1</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text>bad??end</Text>\r\n\r\n");

  TSensorOutput line;
  line.SetFlavour(ofConText);
  line.WriteChannel(name, "1", "u\x1a");
  EXPECT_EQ(line.Text(), "ConText.T1__A\0B\x01\x1f\x7f\tC 1, <T1: A\0B\x01\x1f\x7f\tC (u\x1a)>\r\n"s)
      << "the line flavours write their texts unchanged";
}

}  // namespace
}  // namespace morvane

// What a profile or a parameter may hold that the sensor must pass on safely: addresses written
// with leading zeros or as host names, and control characters and text that is not UTF-8 in the
// texts of the result, in the XML document and in every other flavour.
#include <gtest/gtest.h>

#include <functional>

#include "base/text.h"
#include "tests/outcome_text.h"
#include "plc/connection.h"

namespace morvane {
namespace {

TEST(Address, LeadingZerosBecomePlainDecimal) {
  struct TCase {
    const char* Written;
    const char* Passed;  // nothing: no dotted address, which passes unchanged
  };
  const TCase cases[] = {
      {"192.168.000.010", "192.168.0.10"},
      {"127.000.000.045", "127.0.0.45"},
      {"010.001.002.003", "10.1.2.3"},
      {"000.000.000.000", "0.0.0.0"},
      {"192.168.0.0010", "192.168.0.10"},
      {"192.168.0.10", "192.168.0.10"},
      {"255.255.255.255", "255.255.255.255"},
      // Anything else is no dotted address.
      {"192.168.0.256", nullptr},
      {"256.1.2.3", nullptr},
      {"192.168.0", nullptr},
      {"192.168.0.1.5", nullptr},
      {"192.168.0.1.", nullptr},
      {".192.168.0.1", nullptr},
      {"192.168..1", nullptr},
      {"192.168.010.1 ", nullptr},
      {" 192.168.010.1", nullptr},
      {"0x7f.0.0.1", nullptr},
      {"plc-7.example", nullptr},
      {"", nullptr},
      {"99999999999999999999.0.0.1", nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DottedIpv4Address(c.Written), c.Passed ? std::optional<std::string>(c.Passed) : std::nullopt)
        << '"' << c.Written << '"';
  }
}

TEST(Address, WhereAConnectionAttemptGoes) {
  struct TCase {
    const char* Written;
    const char* Address;
    bool Resolved;
  };
  const TCase cases[] = {
      // Dotted addresses in plain decimal form, as before; no host name is looked up.
      {"192.168.000.010", "192.168.0.10", false},
      {"127.0.0.1", "127.0.0.1", false},
      {"255.255.255.255", "255.255.255.255", false},
      // Other forms the library reads itself pass unchanged, as before.
      {"10.1", "10.1", false},
      {"0x7f.0.0.1", "0x7f.0.0.1", false},
      {"127.0.0.1 ", "127.0.0.1 ", false},
      // Host names resolve to their first IPv4 address.
      {"localhost", "127.0.0.1", true},
  };
  for (const TCase& c : cases) {
    TControllerAddress target = ControllerAddress(c.Written);
    EXPECT_EQ(target.Address, c.Address) << '"' << c.Written << '"';
    EXPECT_EQ(target.Resolved, c.Resolved) << '"' << c.Written << '"';
    EXPECT_EQ(target.Error, "") << '"' << c.Written << '"';
  }
  // A name with an empty label never reaches a name server: it fails at once.
  TControllerAddress bad = ControllerAddress("plc..invalid");
  EXPECT_EQ(bad.Address, "");
  EXPECT_EQ(bad.Error.rfind("cannot resolve host name plc..invalid: ", 0), 0u) << bad.Error;
  EXPECT_GT(bad.Error.size(), std::string("cannot resolve host name plc..invalid: ").size()) << "with a reason";
}

TEST(XmlText, TextThatIsNotUtf8IsReadAsWindows1252) {
  struct TCase {
    const char* Name;
    std::string Written;
    std::string Xml;
  };
  const TCase cases[] = {
      {"Windows-1252 u umlaut", "L\xFC" "fter", "L\xC3\xBC" "fter"},
      {"UTF-8 unchanged", "L\xC3\xBC" "fter \xE2\x82\xAC \xF0\x9F\x98\x80", "L\xC3\xBC" "fter \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"both in one text", "\xC3\xA4\xE4", "\xC3\xA4\xC3\xA4"},
      {"euro sign and quotes", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
      {"bytes the code page leaves undefined", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"UTF-8 form cut short", "\xE2\x82" "A", "\xC3\xA2\xE2\x80\x9A" "A"},
      {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"lead byte at the end", "x\xC3", "x\xC3\x83"},
      {"escaped beside it", "<\xFC&>", "&lt;\xC3\xBC&amp;&gt;"},
      {"control character beside it", "a\x01\xFC", "a?\xC3\xBC"},
      {"the two noncharacters XML leaves out", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "??\xEF\xBF\xBD"},
  };
  for (const TCase& c : cases) {
    TTestOutcome xml(kXml);
    xml.AddError(ekFailure, c.Written);
    EXPECT_EQ(xml.Written(), "<Error>1</Error>\r\n<Text>" + c.Xml + "</Text>\r\n\r\n") << c.Name;

    TTestOutcome line(kStatistic);
    line.AddError(ekFailure, c.Written);
    EXPECT_EQ(line.Written(), "# Error: " + c.Written + "\r\n") << c.Name << ": the line flavours write bytes unchanged";
  }
}

TEST(XmlText, EveryByteGivesUtf8) {
  for (int byte = 0; byte < 256; ++byte) {
    TTestOutcome xml(kXml);
    xml.AddChannel(Channel(std::string(1, static_cast<char>(byte)) + "\xC3", 1, ""));
    const std::string text = xml.Written();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t length = Utf8SequenceLength(text.substr(at));
      ASSERT_NE(length, 0u) << "byte " << byte << " at " << at;
      at += length;
    }
  }
}

TEST(XmlText, ControlCharactersBecomeQuestionMarks) {
  using namespace std::string_literals;
  const std::string name = "T1: A\0B\x01\x1f\x7f\tC"s;
  TTestOutcome xml(kXml);
  xml.AddChannel(Channel(name, 1, "u\x1a"));
  xml.AddError(ekFailure, "bad\x0b\x0c" "end");
  EXPECT_EQ(xml.Written(),
            "\r\n<Result><Channel>T1: A?B??\x7f\tC</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>u?</CustomUnit>\r\n<Value>1</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text>bad??end</Text>\r\n\r\n");

  TTestOutcome line(kConText);
  line.AddChannel(Channel(name, 1, "u\x1a"));
  EXPECT_EQ(line.Written(), "ConText.T1__A\0B\x01\x1f\x7f\tC 1, <T1: A\0B\x01\x1f\x7f\tC (u\x1a)>\r\n"s)
      << "the line flavours write their texts unchanged";
}

// The same texts saved as Windows-1252 and as UTF-8 give the same document in each flavour whose
// monitor reads UTF-8, and that document is UTF-8 throughout; the line flavours write each as saved.
TEST(ProfileText, EachFlavourTakesWindows1252AndUtf8) {
  struct TTexts {
    std::string Name;
    std::string Unit;
    std::string Other;  // a description or a path, as an error or the summary carries it
  };
  const TTexts windows{"T0: K\xFChler \x80", "\xB0" "C", "Pr\xFC" "fstand \x81"};
  const TTexts utf8{"T0: K\xC3\xBChler \xE2\x82\xAC", "\xC2\xB0" "C", "Pr\xC3\xBC" "fstand \xC2\x81"};
  struct TScenario {
    const char* Name;
    std::function<void(TRunOutcome&, const TTexts&)> Run;
  };
  const TScenario scenarios[] = {
      {"channel and summary",
       [](TRunOutcome& out, const TTexts& texts) {
         out.ReachController();
         out.AddChannel(Channel(texts.Name, 45, texts.Unit, tfSec));
         out.AddSummary("(SPS) " + texts.Other + ": Timer-Values,Strt=0,No=1");
         out.EndNormally();
       }},
      {"channel and error",
       [](TRunOutcome& out, const TTexts& texts) {
         out.ReachController();
         out.AddChannel(Channel(texts.Name, 45, texts.Unit, tfSec));
         out.AddError(ekFailure, texts.Other + ": invalid timer word 0A12");
         out.EndNormally();
       }},
      {"start-up error", [](TRunOutcome& out, const TTexts& texts) {
         out.EndWithStartupError("Error 1006: Profile /srv/" + texts.Other + ".Prf missing...");
       }},
  };
  for (const TFlavour& flavour : Flavours()) {
    for (const TScenario& scenario : scenarios) {
      auto written = [&](const TTexts& texts) {
        TRunOutcome out;
        out.SetFlavour(flavour);
        scenario.Run(out, texts);
        out.Write();
        return out.Text();
      };
      const std::string fromWindows = written(windows);
      const std::string fromUtf8 = written(utf8);
      const std::string where = std::string(flavour.Marker) + ", " + scenario.Name;
      if (flavour.ShowsUtf8) {
        EXPECT_EQ(fromWindows, fromUtf8) << where;
        for (std::size_t at = 0; at < fromWindows.size();) {
          const std::size_t length = Utf8SequenceLength(std::string_view(fromWindows).substr(at));
          ASSERT_NE(length, 0u) << where << ": not UTF-8 at " << at;
          at += length;
        }
      } else {
        EXPECT_NE(fromWindows.find("Pr\xFC" "fstand \x81"), std::string::npos) << where << ": " << fromWindows;
        EXPECT_NE(fromUtf8.find("Pr\xC3\xBC" "fstand \xC2\x81"), std::string::npos) << where << ": " << fromUtf8;
      }
    }
  }
}

// The run deadline may pass before the home search has chosen a flavour: its error is written in
// the default flavour, the XML document, as UTF-8.
TEST(ProfileText, DeadlineBeforeTheFlavourIsKnown) {
  TRunOutcome out;
  out.FinishAtDeadline("Error 1009: Run deadline passed in C:\\Pr\xFC" "fstand");
  EXPECT_EQ(out.Text(), "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1009: Run deadline passed in C:\\Pr\xC3\xBC"
                        "fstand</Text>\r\n\r\n</Prtg>\r\n");
}

}  // namespace
}  // namespace morvane

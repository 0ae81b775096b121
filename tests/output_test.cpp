// The document flavours (PRTG XML, Statistic, ConText): whole documents for each way a run ends.
#include <gtest/gtest.h>

#include "output/line_document.h"
#include "output/trace.h"
#include "tests/outcome_text.h"

namespace morvane {
namespace {

// A typical run in one flavour: two channels (one without unit), the summary and the footer.
std::string TypicalRun(std::string_view marker) {
  TTestOutcome out(marker);
  out.ReachController();
  out.AddChannel(Channel("T10: Conveyor delay", 150, "Sec"));
  out.AddChannel(Channel("T11: Raw", 37, ""));
  out.AddSummary("(SPS) Press 4: Timer-Values,Strt=10,No=2 ");
  out.EndNormally();
  return out.Written();
}

TEST(Output, TypicalRunInEachFlavour) {
  EXPECT_EQ(TypicalRun(kXml),
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>T10: Conveyor delay</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>Sec</CustomUnit>\r\n<Value>150</Value></Result>\r\n"
            "\r\n<Result><Channel>T11: Raw</Channel>\r\n<Value>37</Value></Result>\r\n"
            "\r\n<Text>(SPS) Press 4: Timer-Values,Strt=10,No=2</Text>\r\n"
            "\r\n</Prtg>\r\n\r\n");
  EXPECT_EQ(TypicalRun(kStatistic),
            "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
            "Statistic.T10__Conveyor_delay: 150\r\n\r\n"
            "Message.T11__Raw: T11: Raw (#)\r\n"
            "Statistic.T11__Raw: 37\r\n\r\n"
            "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n\r\n");
  EXPECT_EQ(TypicalRun(kConText),
            "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
            "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
            "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n\r\n");
}

TEST(Output, StartupErrorInEachFlavour) {
  const char* message = " Error 1006: Profile /x/ missing... ";
  struct TCase {
    std::string_view Marker;
    const char* Expected;
  };
  const TCase cases[] = {
      {kXml, "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1006: Profile /x/ missing...</Text>\r\n\r\n</Prtg>\r\n"},
      {kStatistic, " Error 1006: Profile /x/ missing... \r\n"},
      {kConText, " Error 1006: Profile /x/ missing... \r\n"},
  };
  for (const TCase& c : cases) {
    TTestOutcome out(c.Marker);
    out.EndWithStartupError(message);
    EXPECT_EQ(out.Written(), c.Expected) << c.Marker;
    EXPECT_EQ(out.ExitCode(), 0) << c.Marker;
    EXPECT_TRUE(out.PausesAtEnd()) << c.Marker;
  }
}

TEST(Output, FailedConnectionAndFatalStopDocuments) {
  struct TCase {
    std::string_view Marker;
    const char* FailedConnection;
    const char* FatalStop;
  };
  const TCase cases[] = {
      {kXml,
       "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Unit Connection: SPS Library Error (-1)</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n",
       "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1008: SPS Date/Time failed...</Text>\r\n\r\n</Prtg>\r\n"},
      {kStatistic, "# Error: Unit Connection: SPS Library Error (-1)\r\n\r\n",
       "# Error: Error 1008: SPS Date/Time failed...\r\n"},
      {kConText, "# Error: Unit Connection: SPS Library Error (-1)\r\n\r\n",
       "# Error: Error 1008: SPS Date/Time failed...\r\n"},
  };
  for (const TCase& c : cases) {
    TTestOutcome failed(c.Marker);
    failed.ReachController();
    failed.AddError(ekFailure, "Unit Connection: SPS Library Error (-1)");
    failed.EndNormally();
    EXPECT_EQ(failed.Written(), c.FailedConnection);
    EXPECT_TRUE(failed.ErrorReported());

    TTestOutcome fatal(c.Marker);
    fatal.ReachController();
    fatal.EndWithFatalError("Error 1008: SPS Date/Time failed...");
    EXPECT_EQ(fatal.Written(), c.FatalStop);
    EXPECT_TRUE(fatal.ErrorReported());
  }
}

// The errors and the summary stand where the run found them among the channels.
TEST(Output, ErrorsKeepTheirPlaceAmongTheChannels) {
  TTestOutcome out(kXml);
  out.ReachController();
  out.AddChannel(Channel("T1: A", 1, ""));
  out.AddError(ekInvalidValue, "T2: invalid timer word 0A12");
  out.AddChannel(Channel("T3: C", 3, ""));
  out.EndNormally();
  EXPECT_EQ(out.Written(),
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>T1: A</Channel>\r\n<Value>1</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text>T2: invalid timer word 0A12</Text>\r\n\r\n"
            "\r\n<Result><Channel>T3: C</Channel>\r\n<Value>3</Value></Result>\r\n"
            "\r\n</Prtg>\r\n\r\n");
}

TEST(Output, StatisticKeepsTenChannels) {
  TTestOutcome out(kStatistic);
  for (int i = 0; i < 12; ++i) out.AddChannel(Channel("T" + std::to_string(i) + ": x", 1, ""));
  const std::string text = out.Written();
  EXPECT_EQ(out.Result().Entries.size(), 12u);
  EXPECT_NE(text.find("Statistic.T9__x: 1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("T10"), std::string::npos);
}

TEST(Output, XmlTextsAreEscapedLineFlavoursUnchanged) {
  TTestOutcome xml(kXml);
  xml.AddChannel(Channel("T1: A&B <x>", 1, "m<s>&"));
  xml.AddError(ekFailure, "T-Read: <bad> & worse");
  EXPECT_EQ(xml.Written(),
            "\r\n<Result><Channel>T1: A&amp;B &lt;x&gt;</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>m&lt;s&gt;&amp;</CustomUnit>\r\n<Value>1</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text>T-Read: &lt;bad&gt; &amp; worse</Text>\r\n\r\n");

  TTestOutcome line(kConText);
  line.AddChannel(Channel("T1: A&B <x>", 1, "m<s>&"));
  EXPECT_EQ(line.Written(), "ConText.T1__A&B_<x> 1, <T1: A&B <x> (m<s>&)>\r\n");
}

TEST(Output, SanitizeChannelKey) {
  EXPECT_EQ(SanitizeChannelKey("T12: Conveyor delay"), "T12__Conveyor_delay");
  EXPECT_EQ(SanitizeChannelKey("a/b\\c[d]e*f(g)h:i j"), "a_b_c_d_e_f_g_h_i_j");
  // Each replacement keeps at most 99 characters after it: a three-digit timer number and a
  // 99-character description lose their last character.
  std::string description(99, 'd');
  EXPECT_EQ(SanitizeChannelKey("T100: " + description), "T100__" + description.substr(0, 98));
  EXPECT_EQ(SanitizeChannelKey("T1: " + description.substr(1)), "T1__" + description.substr(1));
}

// Every flavour is written once, at the end: what the run adds after that changes nothing.
TEST(Output, ResultIsWrittenOnce) {
  for (const TFlavour& flavour : Flavours()) {
    TTestOutcome out(flavour.Marker);
    out.ReachController();
    out.AddChannel(Channel("T1: A", 1, ""));
    out.AddSummary("S");
    out.EndNormally();
    const std::string text = out.Written();
    out.FinishAtDeadline("Error 1009: Run deadline of 20 s passed during release");
    out.FinishAfterFailure("cannot write the trace file: No space left on device");
    EXPECT_EQ(out.Text(), text) << flavour.Marker;
  }
}

TEST(Trace, LineFormat) {
  EXPECT_EQ(FormatTraceLine({7, 5, 9}, "SPS Starting Connection..."), "07:05:09 SPS Starting Connection...\r\n");
  EXPECT_EQ(FormatTraceLine({23, 59, 59}, ""), "23:59:59 \r\n");
}

}  // namespace
}  // namespace morvane

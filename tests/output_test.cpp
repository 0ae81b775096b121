#include "output/output.h"

#include <gtest/gtest.h>

#include "output/trace.h"

namespace morvane {
namespace {

// A typical run in one flavour: two channels (one without unit), the summary and the footer.
std::string TypicalRun(TOutputFlavour flavour) {
  TSensorOutput out;
  out.SetFlavour(flavour);
  out.WriteHeader();
  out.WriteChannel("T10: Conveyor delay", "150", "Sec");
  out.WriteChannel("T11: Raw", "37", "");
  out.WriteSummaryText("(SPS) Press 4: Timer-Values,Strt=10,No=2 ");
  out.WriteFooter();
  return out.Text();
}

TEST(Output, TypicalRunInEachFlavour) {
  EXPECT_EQ(TypicalRun(ofPrtgXml),
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>T10: Conveyor delay</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>Sec</CustomUnit>\r\n<Value>150</Value></Result>\r\n"
            "\r\n<Result><Channel>T11: Raw</Channel>\r\n<Value>37</Value></Result>\r\n"
            "\r\n<Text>(SPS) Press 4: Timer-Values,Strt=10,No=2</Text>\r\n"
            "\r\n</Prtg>\r\n\r\n");
  EXPECT_EQ(TypicalRun(ofStatistic),
            "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)\r\n"
            "Statistic.T10__Conveyor_delay: 150\r\n\r\n"
            "Message.T11__Raw: T11: Raw (#)\r\n"
            "Statistic.T11__Raw: 37\r\n\r\n"
            "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n\r\n");
  EXPECT_EQ(TypicalRun(ofConText),
            "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>\r\n"
            "ConText.T11__Raw 37, <T11: Raw (#)>\r\n"
            "# (SPS) Press 4: Timer-Values,Strt=10,No=2\r\n\r\n");
}

TEST(Output, StartupErrorInEachFlavour) {
  const char* message = " Error 1006: Profile /x/ missing... ";
  struct TCase {
    TOutputFlavour Flavour;
    const char* Expected;
  };
  const TCase cases[] = {
      {ofPrtgXml, "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1006: Profile /x/ missing...</Text>\r\n\r\n</Prtg>\r\n"},
      {ofStatistic, " Error 1006: Profile /x/ missing... \r\n"},
      {ofConText, " Error 1006: Profile /x/ missing... \r\n"},
  };
  for (const TCase& c : cases) {
    TSensorOutput out;
    out.SetFlavour(c.Flavour);
    out.ReportStartupError(message);
    EXPECT_EQ(out.Text(), c.Expected) << c.Flavour;
    EXPECT_FALSE(out.ErrorReported());
  }
}

TEST(Output, FailedConnectionAndFatalStopDocuments) {
  struct TCase {
    TOutputFlavour Flavour;
    const char* FailedConnection;
    const char* FatalStop;
  };
  const TCase cases[] = {
      {ofPrtgXml,
       "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Unit Connection: SPS Library Error (-1)</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n",
       "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1008: SPS Date/Time failed...</Text>\r\n\r\n</Prtg>\r\n"},
      {ofStatistic, "# Error: Unit Connection: SPS Library Error (-1)\r\n\r\n",
       "# Error: Error 1008: SPS Date/Time failed...\r\n"},
      {ofConText, "# Error: Unit Connection: SPS Library Error (-1)\r\n\r\n",
       "# Error: Error 1008: SPS Date/Time failed...\r\n"},
  };
  for (const TCase& c : cases) {
    TSensorOutput failed;
    failed.SetFlavour(c.Flavour);
    failed.WriteHeader();
    failed.ReportError("Unit Connection: SPS Library Error (-1)");
    failed.WriteFooter();
    EXPECT_EQ(failed.Text(), c.FailedConnection);
    EXPECT_TRUE(failed.ErrorReported());

    TSensorOutput fatal;
    fatal.SetFlavour(c.Flavour);
    fatal.WriteHeader();
    fatal.ReportFatalError("Error 1008: SPS Date/Time failed...");
    EXPECT_EQ(fatal.Text(), c.FatalStop);
    EXPECT_TRUE(fatal.ErrorReported());
  }
}

TEST(Output, StatisticKeepsTenChannels) {
  TSensorOutput out;
  out.SetFlavour(ofStatistic);
  for (int i = 0; i < 12; ++i) out.WriteChannel("T" + std::to_string(i) + ": x", "1", "");
  EXPECT_EQ(out.ChannelCount(), 12);
  EXPECT_NE(out.Text().find("Statistic.T9__x: 1\r\n"), std::string::npos);
  EXPECT_EQ(out.Text().find("T10"), std::string::npos);
}

TEST(Output, XmlTextsAreEscapedLineFlavoursUnchanged) {
  TSensorOutput xml;
  xml.WriteChannel("T1: A&B <x>", "1", "m<s>&");
  xml.ReportError("T-Read: <bad> & worse");
  EXPECT_EQ(xml.Text(),
            "\r\n<Result><Channel>T1: A&amp;B &lt;x&gt;</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>m&lt;s&gt;&amp;</CustomUnit>\r\n<Value>1</Value></Result>\r\n"
            "<Error>1</Error>\r\n<Text>T-Read: &lt;bad&gt; &amp; worse</Text>\r\n\r\n");

  TSensorOutput line;
  line.SetFlavour(ofConText);
  line.WriteChannel("T1: A&B <x>", "1", "m<s>&");
  EXPECT_EQ(line.Text(), "ConText.T1__A&B_<x> 1, <T1: A&B <x> (m<s>&)>\r\n");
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

TEST(Trace, LineFormat) {
  EXPECT_EQ(FormatTraceLine({7, 5, 9}, "SPS Starting Connection..."), "07:05:09 SPS Starting Connection...\r\n");
  EXPECT_EQ(FormatTraceLine({23, 59, 59}, ""), "23:59:59 \r\n");
}

}  // namespace
}  // namespace morvane

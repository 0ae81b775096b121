// What the document flavours (PRTG XML, Statistic, ConText) do beyond the scenarios of the output:
// escapes, the Statistic's ten channels, channel keys, one writing, trace lines.
#include <gtest/gtest.h>

#include "output/line_document.h"
#include "output/trace.h"
#include "tests/outcome_text.h"

namespace morvane {
namespace {

// A failed connection and a fatal stop are errors the run reports, so that it adds no summary.
TEST(Output, FailedConnectionAndFatalStopAreReported) {
  TTestOutcome failed(kXml);
  failed.ReachController();
  failed.AddError(ekFailure, "Unit Connection: SPS Library Error (-1)");
  EXPECT_TRUE(failed.ErrorReported());

  TTestOutcome fatal(kXml);
  fatal.ReachController();
  EXPECT_FALSE(fatal.ErrorReported());
  fatal.EndWithFatalError("Error 1008: SPS Date/Time failed...");
  EXPECT_TRUE(fatal.ErrorReported());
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

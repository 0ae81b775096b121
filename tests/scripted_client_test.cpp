// The connection procedure against a scripted stand-in for Snap7's client calls, for what a real
// server cannot show: a clock call that raises, a client left unconnected after a result of 0,
// negative result codes and PDUs too small for one timer. The stand-in's definitions are compiled
// against Snap7's own declarations, so a signature that drifts from the library's does not build.
//
// Snap7's header comes first: its `using namespace std` clashes with std::byte otherwise.
#include "snap7_libmain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/trace.h"
#include "plc/connection.h"
#include "plc/read.h"
#include "plc/timers.h"
#include "sensor/outcome.h"
#include "sensor/run.h"
#include "tests/temp_dir.h"

namespace {

// What the stand-in answers, and what it was asked.
struct TScript {
  std::deque<int> ConnectResults;
  std::deque<int> ConnectedFlags;
  bool ClockRaises = false;
  int ClockResult = 0;
  std::tm Clock {};
  int Pdu = 480;
  int ReadResult = 0;
  std::vector<std::string> Calls;
  std::vector<std::pair<int, int>> Reads;
  // Multi-variable reads: the result of the whole request, each item's result by its start (0
  // where none is named), and the number of items of each request.
  int MultiResult = 0;
  std::map<int, int> ItemResults;
  std::vector<int> MultiReads;
  int ShortBy = 0;  // bytes fewer than asked that each item's reply holds
};
TScript script;

int Next(std::deque<int>& queue, int otherwise) {
  if (queue.empty()) return otherwise;
  int value = queue.front();
  queue.pop_front();
  return value;
}

}  // namespace

extern "C" {
S7Object S7API Cli_Create() { script.Calls.push_back("Create"); return 1; }
void S7API Cli_Destroy(S7Object& client) { script.Calls.push_back("Destroy"); client = 0; }
int S7API Cli_ConnectTo(S7Object, const char* address, int rack, int slot) {
  script.Calls.push_back("ConnectTo " + std::string(address) + " " + std::to_string(rack) + " " + std::to_string(slot));
  return Next(script.ConnectResults, 0);
}
int S7API Cli_SetConnectionParams(S7Object, const char* address, word local, word remote) {
  script.Calls.push_back("SetConnectionParams " + std::string(address) + " " + std::to_string(local) + " " +
                         std::to_string(remote));
  return 0;
}
int S7API Cli_SetConnectionType(S7Object, word type) {
  script.Calls.push_back("SetConnectionType " + std::to_string(type));
  return 0;
}
int S7API Cli_Connect(S7Object) { script.Calls.push_back("Connect"); return Next(script.ConnectResults, 0); }
int S7API Cli_Disconnect(S7Object) { script.Calls.push_back("Disconnect"); return 0; }
int S7API Cli_ReadArea(S7Object, int area, int, int start, int amount, int wordLength, void* buffer) {
  if (area != S7AreaTM || wordLength != S7WLTimer) throw std::runtime_error("a timer read asks for another area");
  script.Reads.emplace_back(start, amount);
  if (amount > 0) std::memset(buffer, 0x11, static_cast<std::size_t>(amount) * 2);
  return script.ReadResult;
}
// Each item's bytes are its start's low byte, repeated.
int S7API Cli_ReadMultiVars(S7Object, PS7DataItem items, int count) {
  script.MultiReads.push_back(count);
  if (count > 20) return 0x00500000;  // the library's "too many items"
  if (script.MultiResult != 0) return script.MultiResult;
  for (int i = 0; i < count; ++i) {
    if (items[i].Area != S7AreaDB || items[i].WordLen != S7WLByte) throw std::runtime_error("an item of another area");
    auto result = script.ItemResults.find(items[i].Start);
    items[i].Result = result == script.ItemResults.end() ? 0 : result->second;
    if (items[i].Result == 0) {
      std::memset(items[i].pdata, items[i].Start & 0xFF, static_cast<std::size_t>(items[i].Amount - script.ShortBy));
    }
  }
  return 0;
}
int S7API Cli_GetPlcDateTime(S7Object, tm& clock) {
  if (script.ClockRaises) throw std::runtime_error("fault inside the library");
  clock = script.Clock;
  return script.ClockResult;
}
int S7API Cli_GetConnected(S7Object, int& connected) {
  connected = Next(script.ConnectedFlags, 1);
  return 0;
}
int S7API Cli_GetPduLength(S7Object, int& requested, int& negotiated) {
  requested = 480;
  negotiated = script.Pdu;
  return 0;
}
// The connection procedure never asks for the controller's identity; these stand in for the
// library's so that the linker takes none of its client.
int S7API Cli_GetOrderCode(S7Object, TS7OrderCode*) {
  script.Calls.push_back("GetOrderCode");
  return 0;
}
int S7API Cli_GetCpuInfo(S7Object, TS7CpuInfo*) {
  script.Calls.push_back("GetCpuInfo");
  return 0;
}
int S7API Cli_ErrorText(int code, char* text, int length) {
  if (code == 0x00700000) {
    std::strncpy(text, "CPU : total data exceeds the PDU size", static_cast<std::size_t>(length));
    return 0;
  }
  return 1;
}
}

namespace morvane {
namespace {

class ScriptedClient : public ::testing::Test {
 protected:
  void SetUp() override {
    script = TScript();
    ASSERT_TRUE(trace.Open(dir.Path()));
    client = std::make_unique<TS7Client>();
    endpoint.Address = "10.1.2.3";
    endpoint.PlcType = "S7-300";
    endpoint.Slot = 2;
  }

  std::vector<std::string> TraceMessages() {
    trace.Close();
    std::ifstream file(dir.Path() + "/Profiler.Trc", std::ios::binary);
    std::vector<std::string> messages;
    for (std::string line; std::getline(file, line);) messages.push_back(line.substr(9, line.size() - 10));
    return messages;
  }

  TTempDir dir;
  TTrace trace;
  std::unique_ptr<TS7Client> client;
  TPlcEndpoint endpoint;
};

// A rack or slot beyond its bits of the request's TSAP would reach another rack, slot or connection
// type: the connection fails without a request; the edges of the fields still connect.
TEST_F(ScriptedClient, RackAndSlotOutsideTheirFieldsAreNotAsked) {
  struct TCase {
    std::int32_t Rack;
    std::int32_t Slot;
    const char* Error;  // nullptr: connects
  };
  const TCase cases[] = {{7, 31, nullptr}, {0, 0, nullptr}, {8, 2, "SPS rack 8 is outside 0 to 7"},
                         {-1, 2, "SPS rack -1 is outside 0 to 7"}, {0, 34, "SPS slot 34 is outside 0 to 31"}};
  for (const TCase& c : cases) {
    script.Calls.clear();
    endpoint.Rack = c.Rack;
    endpoint.Slot = c.Slot;
    std::optional<TPlcFailure> failure = ConnectPlc(*client, endpoint, trace);
    const bool asked = std::find_if(script.Calls.begin(), script.Calls.end(), [](const std::string& call) {
                         return call.starts_with("ConnectTo");
                       }) != script.Calls.end();
    EXPECT_EQ(asked, c.Error == nullptr) << c.Rack << "/" << c.Slot;
    EXPECT_EQ(failure ? failure->Operation + ": " + failure->Error : std::string(),
              c.Error ? std::string("Unit Connection: ") + c.Error : std::string());
  }
}

TEST_F(ScriptedClient, RetryIsDecidedByTheConnectionStateNotTheResult) {
  script.ConnectResults = {0, 0};
  script.ConnectedFlags = {0, 1};
  EXPECT_FALSE(ConnectPlc(*client, endpoint, trace).has_value());
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"Create", "SetConnectionType 1", "ConnectTo 10.1.2.3 0 2",
                                                      "ConnectTo 10.1.2.3 0 2"}));
  EXPECT_EQ(TraceMessages(), (std::vector<std::string>{
                                 "SPS Connection-Type: PG", "SPS Connection failed - Retry", "SPS Unit Connection: OK",
                                 "SPS Connected: 10.1.2.3 Rack=0, Slot=2", "PDU Requested = 480",
                                 "PDU Negotiated = 480"}));
}

TEST_F(ScriptedClient, HostNameIsResolvedBeforeEachAttempt) {
  script.ConnectResults = {0, 0};
  script.ConnectedFlags = {0, 1};
  endpoint.Address = "localhost";
  EXPECT_FALSE(ConnectPlc(*client, endpoint, trace).has_value());
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"Create", "SetConnectionType 1", "ConnectTo 127.0.0.1 0 2",
                                                      "ConnectTo 127.0.0.1 0 2"}));
  EXPECT_EQ(TraceMessages(), (std::vector<std::string>{
                                 "SPS Address: localhost = 127.0.0.1", "SPS Connection-Type: PG",
                                 "SPS Connection failed - Retry", "SPS Address: localhost = 127.0.0.1",
                                 "SPS Unit Connection: OK", "SPS Connected: localhost Rack=0, Slot=2",
                                 "PDU Requested = 480", "PDU Negotiated = 480"}));
}

TEST_F(ScriptedClient, HostNameThatDoesNotResolveFailsTheAttempt) {
  // A name with an empty label fails in the resolver at once, without a name server.
  for (const char* type : {"S7-300", "LOGO!"}) {
    script = TScript();
    script.ConnectedFlags = {0, 0};
    endpoint.Address = "plc..invalid";
    endpoint.PlcType = type;
    std::optional<TPlcFailure> failure = ConnectPlc(*client, endpoint, trace);
    ASSERT_TRUE(failure.has_value()) << type;
    std::vector<std::string> expectedCalls = {"SetConnectionType 1"};
    if (endpoint.PlcType == "LOGO!") expectedCalls.clear();
    EXPECT_EQ(script.Calls, expectedCalls) << type << ": the library is not asked to connect";
    EXPECT_EQ(failure->Operation, "Unit Connection");
    EXPECT_EQ(failure->Error.rfind("cannot resolve host name plc..invalid: ", 0), 0u) << failure->Error;
  }
  std::vector<std::string> messages = TraceMessages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "SPS Connection-Type: PG");
  EXPECT_EQ(messages[1], "SPS Connection failed - Retry") << "an S7 connection is tried twice";
  EXPECT_EQ(messages[2].rfind("SPS Unit Connection --> cannot resolve host name plc..invalid: ", 0), 0u) << messages[2];
  EXPECT_EQ(messages[3].rfind("SPS Unit Connection --> cannot resolve host name plc..invalid: ", 0), 0u) << messages[3];
}

TEST_F(ScriptedClient, NegativeResultCodes) {
  script.ConnectResults = {-5, -123};
  script.ConnectedFlags = {0, 0};
  endpoint.ConnectionType = 0;
  std::optional<TPlcFailure> failure = ConnectPlc(*client, endpoint, trace);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Operation + ": " + failure->Error, "Unit Connection: SPS Library Error (-1)");
  EXPECT_EQ(failure->Code, -123);
  std::vector<std::string> messages = TraceMessages();
  EXPECT_EQ(messages.front(), "SPS Connection-Type: 0");
  EXPECT_EQ(messages.back(), "SPS Unit Connection --> SPS Library Error (-1)");
  EXPECT_EQ(script.Calls[1], "SetConnectionType 0");
}

TEST_F(ScriptedClient, UnknownErrorTextFallsBack) {
  std::optional<TPlcFailure> failure = CheckResult(0x00C00000, " T-Read ", trace);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Operation + ": " + failure->Error, "T-Read: SPS LIB : Error getting text");
  EXPECT_EQ(TraceMessages(), (std::vector<std::string>{"SPS T-Read --> SPS LIB : Error getting text"}));
}

TEST_F(ScriptedClient, LogoConnectsOnceByTsaps) {
  script.ConnectResults = {7};
  endpoint.PlcType = "LOGO!";
  endpoint.LocalTsap = "01.00";
  endpoint.RemoteTsap = "$0200";
  EXPECT_TRUE(ConnectPlc(*client, endpoint, trace).has_value());
  EXPECT_EQ(script.Calls, (std::vector<std::string>{"Create", "SetConnectionParams 10.1.2.3 256 0", "Connect"}));
}

TEST_F(ScriptedClient, ClockReadThatFailsKeepsTheZeroDate) {
  script.ClockResult = 5;
  script.Clock.tm_year = 120;
  ASSERT_FALSE(ConnectPlc(*client, endpoint, trace).has_value());
  std::optional<TPlcClock> clock = ReadPlcClock(*client, trace);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->Clock, 0.0);
  EXPECT_EQ(clock->Code, 5);
  EXPECT_EQ(TraceMessages().back(), "PDU Date/Time: 30.12.99 00:00");
}

TEST_F(ScriptedClient, ClockOfAnImpossibleDateIsZero) {
  script.Clock = std::tm {};
  script.Clock.tm_year = 125;
  script.Clock.tm_mon = 1;
  script.Clock.tm_mday = 31;
  ASSERT_FALSE(ConnectPlc(*client, endpoint, trace).has_value());
  std::optional<TPlcClock> clock = ReadPlcClock(*client, trace);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->Clock, 0.0);
  EXPECT_EQ(clock->Code, 0);
  EXPECT_EQ(TraceMessages().back(), "PDU Date/Time: 30.12.99 00:00");
}

TEST_F(ScriptedClient, ReadsAreSlicedToFitThePdu) {
  struct TCase {
    int Pdu;
    int Count;
    std::vector<std::pair<int, int>> Reads;
    bool Channels;
  };
  const TCase cases[] = {
      {480, 127, {{100, 127}}, true},
      {240, 127, {{100, 111}, {211, 16}}, true},
      {22, 3, {{100, 2}, {102, 1}}, true},
      {19, 3, {}, false},
      {0, 3, {}, false},
      {480, 0, {{100, 0}}, false},
      {480, -2, {{100, -2}}, false},
  };
  for (const TCase& c : cases) {
    script.Pdu = c.Pdu;
    script.Reads.clear();
    TS7Client other;
    TTimerRead read = ReadTimers(other, 100, c.Count, trace);
    EXPECT_EQ(script.Reads, c.Reads) << "PDU " << c.Pdu << ", " << c.Count << " timers";
    EXPECT_EQ(read.Words.size(), c.Channels ? static_cast<std::size_t>(c.Count) : 0u) << "PDU " << c.Pdu;
    if (c.Pdu < 20) {
      ASSERT_TRUE(read.Failure.has_value());
      EXPECT_EQ(read.Failure->Operation + ": " + read.Failure->Error, "T-Read: SPS CPU : total data exceeds the PDU size");
    }
  }
}

// Timer numbers travel as 16 bits: a read that reaches beyond T65535 would wrap to low timers of
// the same controller, so it fails without a request.
TEST_F(ScriptedClient, TimersBeyondSixteenBitsAreNotAsked) {
  struct TCase {
    std::int32_t Start;
    std::int32_t Count;
    std::vector<std::pair<int, int>> Reads;
  };
  const TCase cases[] = {
      {65534, 2, {{65534, 2}}},
      {65535, 2, {}},
      {16777226, 2, {}},
  };
  for (const TCase& c : cases) {
    script.Reads.clear();
    TTimerRead read = ReadTimers(*client, c.Start, c.Count, trace);
    EXPECT_EQ(script.Reads, c.Reads) << "Strt=" << c.Start;
    EXPECT_EQ(read.Failure.has_value(), c.Reads.empty()) << "Strt=" << c.Start;
    if (read.Failure) {
      EXPECT_EQ(read.Failure->Operation + ": " + read.Failure->Error,
                "T-Read: SPS T" + std::to_string(std::int64_t{c.Start} + c.Count - 1) +
                    " is beyond T65535, the highest a request can name");
      EXPECT_TRUE(read.Words.empty());
    }
  }
}

// Data block items go in multi-variable reads of at most 20 items that fit the negotiated PDU
// both ways; the S5 timers before them keep their own read.
TEST_F(ScriptedClient, ItemsAreReadInRequestsThatFitThePdu) {
  struct TCase {
    int Pdu;
    std::int32_t Bytes;  // of each of the 40 items
    std::vector<int> Requests;
  };
  const TCase cases[] = {
      {240, 4, {19, 19, 2}},   // the request's parameters: 12 + 12 n
      {480, 4, {20, 20}},      // the library's most items
      {240, 16, {11, 11, 11, 7}},  // the reply: 14 + 20 per item
      {960, 16, {20, 20}},
  };
  for (const TCase& c : cases) {
    script.Pdu = c.Pdu;
    script.MultiReads.clear();
    script.Reads.clear();
    std::vector<TReadItem> items{{arTimers, 0, 0, 2, wlTimer}};
    for (int i = 0; i < 40; ++i) items.push_back({arDataBlock, 10, 100 * i + 3, c.Bytes, wlByte});
    TS7Client other;
    const std::vector<TItemRead> reads = ReadItems(other, items, trace);
    EXPECT_EQ(script.MultiReads, c.Requests) << "PDU " << c.Pdu << ", items of " << c.Bytes << " bytes";
    EXPECT_EQ(script.Reads, (std::vector<std::pair<int, int>>{{0, 2}})) << "PDU " << c.Pdu;
    ASSERT_EQ(reads.size(), items.size());
    for (std::size_t i = 1; i < reads.size(); ++i) {
      ASSERT_FALSE(reads[i].Failure) << "item " << i;
      EXPECT_EQ(reads[i].Bytes, std::vector<std::uint8_t>(static_cast<std::size_t>(c.Bytes), (100 * (i - 1) + 3) & 0xFF));
    }
  }
}

// Each item has its own result: a refused item fails alone; a request refused as a whole fails
// each of its items and no other.
TEST_F(ScriptedClient, ItemResultsAreTheirOwn) {
  script.Pdu = 240;
  script.ItemResults[8] = 0x00900000;  // past the end of the data block
  std::vector<TReadItem> items{{arDataBlock, 1, 4, 4, wlByte}, {arDataBlock, 1, 8, 4, wlByte}, {arDataBlock, 2, 0, 2, wlByte}};
  std::vector<TItemRead> reads = ReadItems(*client, items, trace);
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_FALSE(reads[0].Failure);
  EXPECT_EQ(reads[0].Bytes, std::vector<std::uint8_t>(4, 4));
  ASSERT_TRUE(reads[1].Failure);
  EXPECT_EQ(reads[1].Failure->Code, 0x00900000);
  EXPECT_TRUE(reads[1].Bytes.empty());
  EXPECT_EQ(reads[2].Bytes, std::vector<std::uint8_t>(2, 0));

  script.MultiResult = 0x01400000;  // PUT/GET not permitted
  reads = ReadItems(*client, items, trace);
  for (const TItemRead& read : reads) {
    ASSERT_TRUE(read.Failure);
    EXPECT_EQ(read.Failure->Code, 0x01400000);
    EXPECT_TRUE(read.Bytes.empty());
  }
}

// The library copies what a reply holds for an item without a word on its length: a reply short
// of what was asked is a failure, never bytes the controller did not send; a last byte that
// equals the room's fill is told apart by a second read of that item alone.
TEST_F(ScriptedClient, ShortItemRepliesAreFailures) {
  const std::vector<TReadItem> items{{arDataBlock, 1, 0xA5, 4, wlByte}, {arDataBlock, 1, 8, 4, wlByte}};
  std::vector<TItemRead> reads = ReadItems(*client, items, trace);
  EXPECT_EQ(script.MultiReads, (std::vector<int>{2, 1}));
  ASSERT_FALSE(reads[0].Failure);
  EXPECT_EQ(reads[0].Bytes, std::vector<std::uint8_t>(4, 0xA5));
  EXPECT_EQ(reads[1].Bytes, std::vector<std::uint8_t>(4, 8));

  script.MultiReads.clear();
  script.ShortBy = 1;
  reads = ReadItems(*client, items, trace);
  EXPECT_EQ(script.MultiReads, (std::vector<int>{2, 1, 1}));
  for (const TItemRead& read : reads) {
    ASSERT_TRUE(read.Failure);
    EXPECT_EQ(read.Failure->Error, "SPS the reply holds fewer bytes than were asked for");
    EXPECT_TRUE(read.Bytes.empty());
  }
}

// The whole run when the clock call raises: the fatal block, no footer, no pause.
TEST(ScriptedRun, ClockCallThatRaisesEndsTheRun) {
  script = TScript();
  script.ClockRaises = true;
  TTempDir dir;
  dir.Write("Morvane.PrtgXml", "");
  dir.Write("Plant1.Prf", "IP-Addr....: 10.1.2.3\nSPS-Rack...: 0\nSPS-Slot...: 2\nSPS-Type...: S7-300\n");
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  TRunOutcome output;
  TTrace trace;
  int code = RunSensor({"Plant1.Prf", "Profiler.Prf"}, output, trace);
  std::filesystem::current_path(previous);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(output.Text(),
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1008: SPS Date/Time failed...</Text>\r\n\r\n</Prtg>\r\n");
  EXPECT_EQ(script.Calls.back(), "Destroy");
  EXPECT_EQ(script.Calls[script.Calls.size() - 2], "Disconnect");
  std::ifstream file(dir.Path() + "/Profiler.Trc", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find(" SPS Error 1008: SPS Date/Time failed...\r\n"), std::string::npos);
  EXPECT_NE(content.find(" SPS Ending Connection...\r\n"), std::string::npos);
  EXPECT_EQ(content.find("PDU Date/Time"), std::string::npos);
}

}  // namespace
}  // namespace morvane

// s7ask: asks a controller through TS7Client what the connection probe will ask, one step per
// argument, and prints each result code with the library's text. Test code: it shows what the
// simulated controller and the scripted peer make Snap7's client report.
//
//   s7ask ADDRESS RACK SLOT STEP...
//   s7ask ADDRESS tsap LOCAL REMOTE STEP...     (TSAPs in hex, as a LOGO! takes them)
//
// Steps: order-code, cpu-info, clock, timers:START:COUNT. The connection comes first; when it
// fails, nothing else is asked. One line per step on stdout:
//
//   connect: 0x00000000 pdu 480
//   order-code: 0x00000000 "6ES7 315-2EH14-0AB0 " V3.2.6
//   timers:10:4: 0x00C00000 "CPU : Item not available"
//
// Exit 0 when every step was asked, 2 for a bad command line.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plc/read.h"
#include "plc/s7client.h"

namespace {

using morvane::TS7Client;

// A result code as eight hex digits after 0x.
std::string Hex(std::uint32_t code, int digits = 8) {
  char text[16] = {};
  auto [end, ec] = std::to_chars(text, text + sizeof text, code, 16);
  std::string hex(text, end);
  for (char& c : hex) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  return "0x" + std::string(hex.size() < static_cast<std::size_t>(digits) ? digits - hex.size() : 0, '0') + hex;
}

std::optional<int> Number(std::string_view text, int base = 10) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The code, then the library's text in quotes (some start with a blank) when it is an error, or
// `detail` when it is not.
void Report(std::string_view step, int code, const std::string& detail) {
  std::cout << step << ": " << Hex(static_cast<std::uint32_t>(code)) << " "
            << (code == 0 ? detail : Quoted(morvane::ErrorText(code))) << "\n";
}

// Asks one step of an open connection; false for a step this program does not know.
bool Ask(TS7Client& client, std::string_view step) {
  if (step == "order-code") {
    morvane::OrderCode order;
    int code = client.GetOrderCode(order);
    Report(step, code, Quoted(order.code) + " V" + std::to_string(order.v1) + "." + std::to_string(order.v2) + "." +
                           std::to_string(order.v3));
  } else if (step == "cpu-info") {
    morvane::CpuInfo info;
    int code = client.GetCpuInfo(info);
    Report(step, code, "module type " + Quoted(info.moduleTypeName) + ", serial " + Quoted(info.serialNumber) +
                           ", AS name " + Quoted(info.asName) + ", copyright " + Quoted(info.copyright) +
                           ", module name " + Quoted(info.moduleName));
  } else if (step == "clock") {
    morvane::TDateTime when = 0;
    int code = client.GetPlcDateTime(when);
    Report(step, code, when > 0 ? "a date" : "no date");
  } else if (step.starts_with("timers:")) {
    std::string_view range = step.substr(7);
    auto colon = range.find(':');
    if (colon == std::string_view::npos) return false;
    auto start = Number(range.substr(0, colon));
    auto count = Number(range.substr(colon + 1));
    if (!start || !count || *count == 0 || *count > 1000) return false;
    std::vector<std::uint8_t> words(static_cast<std::size_t>(*count) * 2);
    int code = client.ReadArea(morvane::arTimers, 0, *start, *count, morvane::wlTimer, words.data());
    std::string detail;
    for (std::size_t i = 0; i < words.size(); i += 2)
      detail += (i ? " " : "") + Hex(static_cast<std::uint32_t>(words[i] << 8 | words[i + 1]), 4);
    Report(step, code, detail);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool tsap = args.size() >= 2 && args[1] == "tsap";
  std::size_t first_step = tsap ? 4 : 3;
  if (args.size() < first_step) {
    std::cerr << "usage: s7ask ADDRESS (RACK SLOT | tsap LOCAL REMOTE) STEP...\n";
    return 2;
  }
  TS7Client client;
  int code = 0;
  const std::string address(args[0]);
  if (tsap) {
    auto local = Number(args[2], 16);
    auto remote = Number(args[3], 16);
    if (!local || !remote || *local > 0xFFFF || *remote > 0xFFFF) {
      std::cerr << "s7ask: TSAPs are 1 to 4 hex digits\n";
      return 2;
    }
    code = client.SetConnectionParams(address, static_cast<std::uint16_t>(*local), static_cast<std::uint16_t>(*remote));
    if (code == 0) code = client.Connect();
  } else {
    auto rack = Number(args[1]);
    auto slot = Number(args[2]);
    if (!rack || !slot) {
      std::cerr << "s7ask: rack and slot are decimal numbers\n";
      return 2;
    }
    code = client.ConnectTo(address, *rack, *slot);
  }
  Report("connect", code, "pdu " + std::to_string(client.PduNegotiated()));
  if (code != 0) return 0;
  for (std::size_t i = first_step; i < args.size(); ++i) {
    if (!Ask(client, args[i])) {
      std::cerr << "s7ask: unknown step '" << args[i] << "'\n";
      return 2;
    }
  }
  client.Disconnect();
  return 0;
}

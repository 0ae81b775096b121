// morvane-plcsim: a simulated S7 controller that serves timer words and data blocks from a text
// file.
//
// With S5 timers it runs Snap7's own server without registered areas: every read reaches the
// callback below, which answers timer and data block reads from the file and refuses everything
// else. A CPU without S5 timers that has data blocks runs the server's own area mode instead, with
// the data blocks registered: it refuses a missing block and a read past a block's end each with
// its own item code, as a controller does. See README.md.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "s7server.h"

namespace {

using morvane::TS7Server;
using TimerWords = std::map<int, std::uint16_t>;
using DataBlocks = std::map<int, std::vector<std::uint8_t>>;

// What the file serves: timer words and data blocks.
struct Served {
  // Timer number mapped to the 16-bit word served for it; a number missing here makes every read
  // that touches it fail.
  TimerWords words;
  // Data block number mapped to its bytes; a read must lie wholly inside them. In area mode the
  // server reads these vectors through registered pointers, so they must not be resized after
  // registration.
  DataBlocks blocks;
};

constexpr const char* kName = "morvane-plcsim";
// The highest timer number a file line may name; both ends of a range are checked against it.
constexpr int kMaxTimer = 65535;
constexpr int kWordLenByte = 0x02;  // S7WLByte, the element of a data block read

constexpr int kExitOk = 0;
constexpr int kExitStart = 1;  // the server could not start
constexpr int kExitUsage = 2;  // bad option or bad timers file

// Set only by the signal handler and polled by main's wait loop.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// C linkage suits std::signal; the handler does nothing but store to the lock-free atomic.
extern "C" void OnSignal(int) { g_stop.store(true); }

void PrintUsage(std::ostream& out) {
  out << "usage: " << kName << " [--timers FILE | --without-timers] [--blocks FILE] [--address A]\n"
      << "                      [--port N] [--pdu N] [--seconds N] [--verbose] [--help]\n"
      << "\n"
      << "A simulated S7 controller (Snap7 server) that answers timer and data block reads.\n"
      << "\n"
      << "  --timers FILE  timer words to serve: lines '<timer> <word>' or '<first>-<last> "
         "<word>',\n"
      << "                 timer numbers in decimal, the word as 4 hex digits, '#' starts a "
         "comment.\n"
      << "                 A read touching a timer not in the file is answered with an error.\n"
      << "  --blocks FILE  data blocks to serve: lines 'DB<n> <hex bytes>' (two hex digits each,\n"
      << "                 blanks between them allowed); each further line of a block appends\n"
      << "                 to it; '#' starts a comment. A read of a block not in the file, or\n"
      << "                 past its end, is answered with an error.\n"
      << "  --without-timers\n"
      << "                 be a CPU without S5 timers (S7-1200, S7-1500): every timer read is\n"
      << "                 answered with 'object does not exist', which Snap7's client\n"
      << "                 reports as 0x00C00000 'CPU : Item not available'; with data blocks\n"
      << "                 the server serves them in its own area mode, which answers a read\n"
      << "                 past a block's end with 'address out of range' (0x00900000)\n"
      << "  --address A    IPv4 address to listen on (default 127.0.0.1)\n"
      << "  --port N       TCP port (default 102, the S7 port)\n"
      << "  --pdu N        impose PDU size N (240 like an S7-300 or a LOGO!) instead of\n"
      << "                 accepting the size the client asks for\n"
      << "  --seconds N    stop after N seconds (default 600); SIGINT and SIGTERM stop it too\n"
      << "  --verbose      log each read and refused request on stderr\n"
      << "  --help         show this text\n"
      << "\n"
      << "Prints one line on stdout once it is listening. Exit status: 0 after stopping,\n"
      << "1 if the server cannot start, 2 for a bad option or timers file.\n";
}

// Converts all of text in the given base: empty text, any character left over, overflow or a value
// outside [min, max] gives nullopt, so "12x" fails because ptr stops before end. std::from_chars
// takes no leading blank or "+".
std::optional<int> ParseInt(std::string_view text, int min, int max, int base = 10) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc{} || ptr != end || value < min || value > max)
    return std::nullopt;
  return value;
}

// Returns a view into s without the surrounding whitespace; input made only of blanks gives an
// empty view.
std::string_view Trim(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Parses one non-blank, comment-free line into `words`. Returns an error text, empty if fine.
std::string ParseTimerLine(std::string_view line, TimerWords& words) {
  // The range is everything before the first blank or tab; the rest, trimmed, must be one word, so
  // "5 0025 x" is refused.
  const auto gap = line.find_first_of(" \t");
  if (gap == std::string_view::npos) return "expected '<timer> <word>' or '<first>-<last> <word>'";
  const std::string_view range = line.substr(0, gap);
  std::string_view word = Trim(line.substr(gap));
  if (word.find_first_of(" \t") != std::string_view::npos)
    return "unexpected text after the timer word";

  int first = 0;
  int last = 0;
  // A range without "-" names one timer; "3-5" gives first 3 and last 5. A leading "-" leaves the
  // first part empty, which ParseInt refuses.
  if (const auto dash = range.find('-'); dash == std::string_view::npos) {
    const auto n = ParseInt(range, 0, kMaxTimer);
    if (!n)
      return "timer number '" + std::string(range) + "' is not a decimal number from 0 to 65535";
    first = last = *n;
  } else {
    const auto a = ParseInt(range.substr(0, dash), 0, kMaxTimer);
    const auto b = ParseInt(range.substr(dash + 1), 0, kMaxTimer);
    if (!a || !b)
      return "range '" + std::string(range) +
             "' is not '<first>-<last>' with decimal numbers from 0 to 65535";
    if (*a > *b) return "range '" + std::string(range) + "' ends before it starts";
    first = *a;
    last = *b;
  }

  // The "0x" or "0X" prefix is optional; the four digits are checked after it is removed.
  if (word.starts_with("0x") || word.starts_with("0X")) word.remove_prefix(2);
  if (word.size() != 4 || !IsHexDigit(word[0]) || !IsHexDigit(word[1]) || !IsHexDigit(word[2]) ||
      !IsHexDigit(word[3]))
    return "timer word '" + std::string(word) + "' is not 4 hex digits";
  // The four digits were checked just above, so ParseInt succeeds here and the value fits 16 bits:
  // "1A2B" gives 0x1A2B.
  const auto value = static_cast<std::uint16_t>(*ParseInt(word, 0, 0xFFFF, 16));

  // Every timer in the range is checked before any is inserted, so a refused line leaves words
  // unchanged; "0-65535" inserts 65536 entries.
  for (int t = first; t <= last; ++t) {
    if (words.contains(t)) return "timer " + std::to_string(t) + " is given twice";
  }
  for (int t = first; t <= last; ++t) words.emplace(t, value);
  return {};
}

// Parses one data block line "DB<n> <hex bytes>" into `blocks`, appending to the block. Returns
// an error text, empty if fine.
std::string ParseBlockLine(std::string_view line, DataBlocks& blocks) {
  // name is the first field, or the whole line when it has no blank or tab.
  const auto gap = line.find_first_of(" \t");
  const std::string_view name = line.substr(0, gap);
  // The number after "DB" must lie from 1 to 65535, so "DB0" and a bare "DB" are refused.
  const auto number = ParseInt(name.substr(2), 1, 65535);
  if (!name.starts_with("DB") || !number) return "data block '" + std::string(name) + "' is not DB1 to DB65535";
  std::string digits;
  // Blanks and tabs between digits are skipped, so "01 02" and "0102" give the same two bytes; a
  // line with only a name has no digits and is refused below.
  for (char c : gap == std::string_view::npos ? std::string_view() : line.substr(gap)) {
    if (c == ' ' || c == '\t') continue;
    if (!IsHexDigit(c)) return "data block bytes hold '" + std::string(1, c) + "', not a hex digit";
    digits += c;
  }
  if (digits.empty() || digits.size() % 2 != 0) return "data block bytes are not pairs of hex digits";
  // operator[] creates the block on its first line and appends on later ones, so DB5 spread over
  // two lines is a single block.
  std::vector<std::uint8_t>& bytes = blocks[*number];
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(*ParseInt(std::string_view(digits).substr(i, 2), 0, 255, 16)));
  }
  // The size check runs after the append; the error ends the whole load anyway.
  if (bytes.size() > 65535) return "data block DB" + std::to_string(*number) + " is longer than 65535 bytes";
  return {};
}

// Reads a timers file (timer lines) or, with `blocks`, a data blocks file (data block lines); on error prints "<file>:<line>: <reason>" and returns nullopt.
std::optional<Served> LoadTimers(const std::string& path, bool blocks = false) {
  // Binary mode keeps any CR, which Trim then removes along with other blanks.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << kName << ": cannot open timers file '" << path << "'\n";
    return std::nullopt;
  }
  Served served;
  std::string raw;
  // Line numbers count from 1 for the error text; the '#' cut comes before trimming, so a line
  // holding only a comment is skipped.
  for (int number = 1; std::getline(in, raw); ++number) {
    std::string_view line = raw;
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    // blocks picks the parser, so a timers load leaves served.blocks empty and a blocks load
    // leaves served.words empty.
    const std::string error = blocks ? ParseBlockLine(line, served.blocks) : ParseTimerLine(line, served.words);
    if (!error.empty()) {
      std::cerr << kName << ": " << path << ":" << number << ": " << error << "\n";
      return std::nullopt;
    }
  }
  // bad() is set by a read error, not by reaching the end of the file.
  if (in.bad()) {
    std::cerr << kName << ": cannot read timers file '" << path << "'\n";
    return std::nullopt;
  }
  return served;
}

struct Options {
  std::string timersFile;
  std::string blocksFile;
  std::string address = "127.0.0.1";
  int port = 102;
  // Empty means the server accepts the PDU size the client asks for.
  std::optional<int> pdu;
  bool withoutTimers = false;
  int seconds = 600;
  bool verbose = false;
  bool help = false;
};

// Returns nullopt after printing the reason on stderr.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  // Options are read left to right, so a repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--verbose") {
      options.verbose = true;
      continue;
    }
    if (arg == "--without-timers") {
      options.withoutTimers = true;
      continue;
    }
    // Anything that is neither a known flag nor an option taking a value is refused here, before a
    // value is consumed.
    if (arg != "--timers" && arg != "--blocks" && arg != "--address" && arg != "--port" && arg != "--pdu" &&
        arg != "--seconds") {
      std::cerr << kName << ": unknown option '" << arg << "' (try --help)\n";
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      std::cerr << kName << ": " << arg << " needs a value\n";
      return std::nullopt;
    }
    // ++i consumes the value, so it is never read as an option itself.
    const std::string_view value = argv[++i];
    // Reports the allowed range on stderr before returning nullopt.
    auto number = [&](int min, int max) -> std::optional<int> {
      auto n = ParseInt(value, min, max);
      if (!n)
        std::cerr << kName << ": " << arg << " wants a number from " << min << " to " << max
                  << ", not '" << value << "'\n";
      return n;
    };
    if (arg == "--timers") {
      options.timersFile = value;
    } else if (arg == "--blocks") {
      options.blocksFile = value;
    } else if (arg == "--address") {
      options.address = value;
    } else if (arg == "--port") {
      const auto n = number(1, 65535);
      if (!n) return std::nullopt;
      options.port = *n;
    } else if (arg == "--pdu") {
      // Snap7's server accepts 240 up to its buffer size and says so when asked for more.
      const auto n = number(240, 65535);
      if (!n) return std::nullopt;
      options.pdu = *n;
    } else {
      // The limit is 365 days in seconds.
      const auto n = number(1, 24 * 3600 * 365);
      if (!n) return std::nullopt;
      options.seconds = *n;
    }
  }

  // --without-timers together with --blocks stays allowed and selects area mode in main.
  if (options.withoutTimers && !options.timersFile.empty()) {
    std::cerr << kName << ": --without-timers and --timers exclude each other\n";
    return std::nullopt;
  }
  return options;
}

// For Start 20 and Size 3 the result is "T20..T22".
std::string TimerRange(const TS7Server::Tag& tag) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about "literal" + std::string&&.
  std::string text = "T";
  text += std::to_string(tag.Start);
  text += "..T";
  text += std::to_string(tag.Start + tag.Size - 1);
  return text;
}

// Answers one read or write item. 0 = served; anything else = item error for the client. Snap7's
// server turns every refusal into the item code 0x0A "object does not exist": the code a
// controller gives for a timer it does not have, and for a CPU without S5 timers for them all.
int ServeItem(const Served& served, bool withoutTimers, bool verbose, int operation,
              const TS7Server::Tag& tag, void* data) {
  const TimerWords& words = served.words;
  auto refuse = [&](const std::string& why) {
    if (verbose) std::cerr << kName << ": refused " << why << "\n";
    return 1;
  };
  // Only reads are served: a write is refused whatever its area.
  if (operation != TS7Server::kOperationRead)
    return refuse("write to area " + std::to_string(tag.Area) + " (the simulator is read-only)");
  // Byte reads of a data block are handled first, since they use their own area.
  if (tag.Area == TS7Server::kAreaDB && tag.WordLen == kWordLenByte) {
    const std::string what = "DB" + std::to_string(tag.DBNumber) + " bytes " + std::to_string(tag.Start) + ".." +
                             std::to_string(tag.Start + tag.Size - 1);
    const auto block = served.blocks.find(tag.DBNumber);
    if (block == served.blocks.end()) return refuse("read of " + what + ": no such data block");
    // Start and Size are widened to size_t before adding, so a large Start cannot overflow int.
    // For a 10-byte block, Start 8 with Size 2 passes and Size 3 is refused.
    if (tag.Start < 0 || tag.Size <= 0 || static_cast<std::size_t>(tag.Start) + static_cast<std::size_t>(tag.Size) > block->second.size())
      return refuse("read of " + what + ": past the end of the block");
    // Copies exactly Size bytes into the client's buffer.
    std::copy_n(block->second.begin() + tag.Start, tag.Size, static_cast<unsigned char*>(data));
    if (verbose) std::cerr << kName << ": read " << what << "\n";
    return 0;
  }
  // Any other area or element size, including a data block read not made in bytes, is refused.
  if (tag.Area != TS7Server::kAreaTM || tag.WordLen != TS7Server::kWordLenTimer)
    return refuse("read of area " + std::to_string(tag.Area) + " (only timers and data blocks are served)");
  // This refusal comes before any lookup in words.
  if (withoutTimers) return refuse("read of " + TimerRange(tag) + ": this CPU has no S5 timers");
  if (tag.Start < 0 || tag.Size <= 0)
    return refuse("timer read with start " + std::to_string(tag.Start) + ", count " +
                  std::to_string(tag.Size));

  // Each timer fills two bytes, high byte first: 0x2150 becomes 0x21, 0x50.
  auto* out = static_cast<unsigned char*>(data);
  for (int i = 0; i < tag.Size; ++i) {
    const auto found = words.find(tag.Start + i);
    // One missing timer refuses the whole read, though the words of earlier timers may already be
    // in data.
    if (found == words.end())
      return refuse("read of " + TimerRange(tag) + ": T" + std::to_string(tag.Start + i) +
                    " is not in the timers file");
    out[2 * i] = static_cast<unsigned char>(found->second >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(found->second & 0xFF);
  }
  if (verbose) std::cerr << kName << ": read " << TimerRange(tag) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Bad options exit with 2 before anything else runs; once the options have parsed, --help wins
  // over all the others.
  const auto options = ParseOptions(argc, argv);
  if (!options) return kExitUsage;
  if (options->help) {
    PrintUsage(std::cout);
    return kExitOk;
  }

  Served served;
  if (!options->timersFile.empty()) {
    // LoadTimers prints its own reason before returning nullopt.
    auto loaded = LoadTimers(options->timersFile);
    if (!loaded) return kExitUsage;
    served = std::move(*loaded);
  }
  if (!options->blocksFile.empty()) {
    // The blocks file is parsed with data block lines and only its blocks are kept; a timers load
    // adds no blocks, so none are lost.
    auto loaded = LoadTimers(options->blocksFile, true);
    if (!loaded) return kExitUsage;
    served.blocks = std::move(loaded->blocks);
  }

  // Declared after served, so it is destroyed first, while the data that its callback or
  // registered areas read still exists.
  TS7Server server;
  // ParseOptions limits the port to 1 to 65535, so the cast keeps the value.
  std::uint16_t port = static_cast<std::uint16_t>(options->port);
  // Parameters are set before StartTo; a failure here exits with 2 like a bad option.
  if (const int rc = server.SetParam(TS7Server::kParamLocalPort, &port); rc != 0) {
    std::cerr << kName << ": cannot set port " << port << ": " << TS7Server::ErrorText(rc) << "\n";
    return kExitUsage;
  }
  if (options->pdu) {
    std::int32_t pdu = *options->pdu;
    if (const int rc = server.SetParam(TS7Server::kParamPduRequest, &pdu); rc != 0) {
      std::cerr << kName << ": cannot impose PDU size " << pdu << ": " << TS7Server::ErrorText(rc)
                << "\n";
      return kExitUsage;
    }
  }
  const bool verbose = options->verbose;
  const bool withoutTimers = options->withoutTimers;
  // Area mode only for a CPU without timers that has blocks; every other combination, blocks with
  // timers included, goes through the callback.
  const bool areaMode = withoutTimers && !served.blocks.empty();
  if (areaMode) {
    for (auto& [number, bytes] : served.blocks) {
      // Each block's bytes are registered in place; ParseBlockLine keeps sizes and numbers within
      // 65535, so both casts keep their values.
      if (const int rc = server.RegisterArea(TS7Server::kRegisterDB, static_cast<std::uint16_t>(number), bytes.data(),
                                             static_cast<int>(bytes.size()));
          rc != 0) {
        std::cerr << kName << ": cannot serve DB" << number << ": " << TS7Server::ErrorText(rc) << "\n";
        return kExitStart;
      }
    }
  } else {
    // The callback takes served by reference and the two flags by value; ServeItem decides each
    // item.
    server.SetRWAreaCallback(
        [&served, withoutTimers, verbose](int, int operation, const TS7Server::Tag& tag, void* data) {
          return ServeItem(served, withoutTimers, verbose, operation, tag, data);
        });
  }

  // The handlers are installed before StartTo, so a signal during start-up only sets the flag and
  // the wait loop then ends at once.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  // StartTo binds the address and port; a failure exits with 1.
  if (const int rc = server.StartTo(options->address.c_str()); rc != 0) {
    std::cerr << kName << ": cannot listen on " << options->address << ":" << options->port << ": "
              << TS7Server::ErrorText(rc) << "\n";
    return kExitStart;
  }

  // std::endl flushes, so the line appears at once even when stdout is a pipe.
  std::cout << kName << ": listening on " << options->address << ":" << options->port << " ("
            << (withoutTimers ? std::string("no S5 timers") : "timers " + std::to_string(served.words.size()))
            << (served.blocks.empty() ? std::string() : ", data blocks " + std::to_string(served.blocks.size()))
            << ", pdu "
            << (options->pdu ? std::to_string(*options->pdu) : std::string("as requested")) << ")"
            << std::endl;

  // steady_clock is not moved by changes to the wall clock, so the run lasts the given seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options->seconds);
  // Polled every 50 ms, so a signal or the deadline ends the wait within about that time.
  while (!g_stop.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // The server is stopped and the exit status is 0 whether a signal or the deadline ended the
  // wait.
  server.Stop();
  return kExitOk;
}

#include "sensor/channels.h"

#include <algorithm>

#include "base/numbers.h"
#include "plc/timers.h"
#include "sensor/executor.h"
#include "sensor/outcome.h"

namespace morvane {

namespace {

// Calls `visit` with each word after a ";" of a description, the text up to the next blank, in
// order. Each ";" is looked at once.
template <typename TVisit>
void ForEachMention(std::string_view description, TVisit visit) {
  for (std::size_t at = description.find(';'); at != std::string_view::npos; at = description.find(';', at + 1)) {
    std::string_view word = description.substr(at + 1);
    visit(word.substr(0, word.find(' ')));
  }
}

// The description's part of a channel: ": " and its name (the text before the first ";") after
// the prefix already in the channel's name, its unit and its format.
void Describe(TTimerChannel& channel, std::string_view description, std::optional<TTimerFormat> override) {
  const std::size_t semicolon = description.find(';');
  const std::string_view name = description.substr(0, semicolon);
  channel.Name.reserve(channel.Name.size() + 2 + name.size());
  channel.Name.append(": ").append(name);
  if (override) {
    channel.Unit = FormatWord(*override);
  } else if (semicolon != std::string_view::npos) {
    channel.Unit = description.substr(semicolon + 1);
    channel.Unit = channel.Unit.substr(0, channel.Unit.find(';'));
  }
  channel.Format = ChooseFormat(description, override);
}

}  // namespace

// Of several format words, the last in the order of kFormatWords wins.
std::vector<TFormatMention> FormatMentions(std::string_view description) {
  std::vector<TFormatMention> mentions;
  ForEachMention(description, [&mentions](std::string_view word) { mentions.push_back({word, FormatOfWord(word)}); });
  return mentions;
}

std::string FormatOrderText() {
  std::string text;
  for (std::string_view word : kFormatWords) text.append(text.empty() ? "" : " ").append(word);
  return text;
}

// The words are visited in place: a run chooses the format of every channel, so no list of them
// is built.
TTimerFormat ChooseFormat(std::string_view description, std::optional<TTimerFormat> override) {
  if (override) return *override;
  std::optional<TTimerFormat> chosen;
  ForEachMention(description, [&chosen](std::string_view word) {
    if (std::optional<TTimerFormat> format = FormatOfWord(word); format && (!chosen || *format > *chosen)) chosen = format;
  });
  return chosen.value_or(kDefaultFormat);
}

// The name is built in place: "T", the number's digits, then the description's part.
TTimerChannel TimerChannel(std::int64_t timer, std::string_view description, std::optional<TTimerFormat> override) {
  TTimerChannel channel;
  channel.Name.push_back('T');
  AppendDecimal(channel.Name, timer);
  Describe(channel, description, override);
  return channel;
}

TTimerChannel NamedChannel(std::string_view prefix, std::string_view description, std::optional<TTimerFormat> override) {
  TTimerChannel channel;
  channel.Name = prefix;
  Describe(channel, description, override);
  return channel;
}

void AddTimerChannels(std::span<const std::uint16_t> words, std::int32_t start, const TTimerDescriptions& descriptions,
                      const TTimerOptions& options, TRunOutcome& outcome, TTraceSink& trace) {
  TItemRead read;
  for (std::uint16_t word : words) read.Bytes.insert(read.Bytes.end(), {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)});
  std::vector<TPlanChannel> channels;
  for (std::size_t i = 0; i < std::min(words.size(), descriptions.size()); ++i) {
    const std::int64_t timer = std::int64_t{start} + static_cast<std::int64_t>(i);
    TTimerChannel channel = TimerChannel(timer, descriptions[i], options.FormatOverride);
    channels.push_back({0, 2 * i, dcTimerWord, timer, std::move(channel.Name), std::string(channel.Unit), channel.Format});
  }
  AddChannels(channels, std::span(&read, 1), options.RawWords, outcome, trace);
}

}  // namespace morvane

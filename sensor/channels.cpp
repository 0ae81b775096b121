#include "sensor/channels.h"

#include <algorithm>

#include "base/numbers.h"
#include "plc/timers.h"
#include "sensor/executor.h"
#include "sensor/outcome.h"

namespace morvane {

// Of several format words, the last in the order of kFormatWords wins. Each ";" is looked at once.
std::vector<TFormatMention> FormatMentions(std::string_view description) {
  std::vector<TFormatMention> mentions;
  for (std::size_t at = description.find(';'); at != std::string_view::npos; at = description.find(';', at + 1)) {
    std::string_view word = description.substr(at + 1);
    word = word.substr(0, word.find(' '));
    mentions.push_back({word, FormatOfWord(word)});
  }
  return mentions;
}

std::string FormatOrderText() {
  std::string text;
  for (std::string_view word : kFormatWords) text.append(text.empty() ? "" : " ").append(word);
  return text;
}

TTimerFormat ChooseFormat(std::string_view description, std::optional<TTimerFormat> override) {
  if (override) return *override;
  std::optional<TTimerFormat> chosen;
  for (const TFormatMention& mention : FormatMentions(description)) {
    if (mention.Format && (!chosen || *mention.Format > *chosen)) chosen = mention.Format;
  }
  return chosen.value_or(kDefaultFormat);
}

TTimerChannel TimerChannel(std::int64_t timer, std::string_view description, std::optional<TTimerFormat> override) {
  return NamedChannel("T" + Decimal(timer), description, override);
}

TTimerChannel NamedChannel(std::string_view prefix, std::string_view description, std::optional<TTimerFormat> override) {
  TTimerChannel channel;
  std::size_t semicolon = description.find(';');
  channel.Name = prefix;
  channel.Name.append(": ").append(description.substr(0, semicolon));
  if (override) {
    channel.Unit = FormatWord(*override);
  } else if (semicolon != std::string_view::npos) {
    channel.Unit = description.substr(semicolon + 1);
    channel.Unit = channel.Unit.substr(0, channel.Unit.find(';'));
  }
  channel.Format = ChooseFormat(description, override);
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

#include "sensor/profile.h"

#include "base/lines.h"
#include "base/numbers.h"
#include "base/text.h"

namespace morvane {

namespace {

std::uint16_t ConnectionTypeFromLetter(std::string_view value) {
  switch (value.empty() ? '\0' : value[0]) {
    case 'P': return 1;
    case 'O': return 2;
    case 'S': return 3;
    default: return 0;
  }
}

}  // namespace

void ReadProfile(const std::string& path, std::int32_t start, std::int32_t count, TProfileSettings& profile,
                 TTimerDescriptions& descriptions) {
  struct TKey {
    std::string_view Key;
    std::string* Value;
  };
  const TKey keys[] = {
      {"IP-Addr....: ", &profile.IpAddress}, {"SPS-Rack...: ", &profile.RackText},
      {"SPS-Slot...: ", &profile.SlotText},  {"SPS-Type...: ", &profile.PlcType},
      {"SPS-Local..: ", &profile.LocalTsap}, {"SPS-Remote.: ", &profile.RemoteTsap},
      {"SPS-Profile: ", &profile.SpsProfile}, {"Description: ", &profile.Description},
  };

  TLineReader reader(path);
  std::string line;
  while (reader.Next(line)) {
    std::string_view text = line;
    if (text.starts_with("* T")) {  // a timer line or a comment: no setting key begins so
      if (text.size() > 3 && text[3] >= '0' && text[3] <= '9') {
        std::size_t colon = text.find(": ");
        std::string_view number = colon == std::string_view::npos ? std::string_view() : text.substr(3, colon - 3);
        std::int32_t value = 0;
        // The failure's message names the line; it is built only for a line that fails.
        if (!TryReadNumber(number, value)) value = ReadNumber(number, "timer line \"" + line + "\"");
        std::int64_t timer = value;
        if (timer >= start && timer <= std::int64_t{start} + count - 1 && timer - start <= 127) {
          descriptions[static_cast<std::size_t>(timer - start)] = Field(text, colon + 2);
        }
      }
      continue;
    }
    std::string_view head = Sub(text, 0, 13);
    std::string_view value = Field(text, 13);
    for (const TKey& key : keys) {
      if (head == key.Key) *key.Value = value;
    }
    if (head == "SPS-ConTyp.: ") profile.ConnectionType = ConnectionTypeFromLetter(value);
  }
}

}  // namespace morvane

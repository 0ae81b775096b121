// What the fuzz targets share: taking a fuzzer's input apart, and a cheap check of the XML
// flavour's documents.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

// A fuzzer's input, taken apart front to back; past its end every piece is empty.
class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next `count` bytes, or as many as are left.
  std::string_view Take(std::size_t count) {
    std::string_view piece = rest_.substr(0, std::min(count, rest_.size()));
    rest_.remove_prefix(piece.size());
    return piece;
  }
  std::uint8_t Byte() {
    std::string_view piece = Take(1);
    return piece.empty() ? 0 : static_cast<std::uint8_t>(piece[0]);
  }
  // The text up to the next NUL byte, which is dropped.
  std::string_view Part() {
    std::string_view piece = Take(rest_.find('\0'));
    Take(1);
    return piece;
  }

 private:
  std::string_view rest_;
};

// Whether a document of the XML flavour is well-formed: one root element, tags of letters that
// nest, "&" only in the three escapes the output writes, no control character but tab, CR and
// LF, no text outside the root.
inline bool WellFormedXml(std::string_view document) {
  std::vector<std::string_view> open;
  bool rooted = false;
  for (std::size_t i = 0; i < document.size(); ++i) {
    auto c = static_cast<unsigned char>(document[i]);
    if (c == '<') {
      std::size_t end = document.find('>', i);
      if (end == std::string_view::npos) return false;
      std::string_view tag = document.substr(i + 1, end - i - 1);
      bool closing = tag.starts_with('/');
      if (closing) tag.remove_prefix(1);
      if (tag.empty() || !std::all_of(tag.begin(), tag.end(), [](char t) { return (t | 32) >= 'a' && (t | 32) <= 'z'; })) {
        return false;
      }
      if (closing && (open.empty() || open.back() != tag)) return false;
      if (!closing && open.empty() && rooted) return false;
      if (closing) {
        open.pop_back();
      } else {
        open.push_back(tag);
        rooted = true;
      }
      i = end;
    } else if (c == '&') {
      std::string_view rest = document.substr(i);
      if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;")) return false;
    } else if ((c < 32 && c != '\t' && c != '\r' && c != '\n') || (open.empty() && c > 32)) {
      return false;
    }
  }
  return rooted && open.empty();
}

}  // namespace morvane

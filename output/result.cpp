/*
 * Answers whether a run result holds any error entry, or one of a given kind, by scanning every
 * entry.
 */
#include "output/result.h"

#include <algorithm>

namespace morvane {

bool TRunResult::HasErrors() const {
  return std::any_of(Entries.begin(), Entries.end(),
                     [](const TResultEntry& entry) { return std::holds_alternative<TResultError>(entry); });
}

// Matches only TResultError entries whose Kind equals `kind`; channels and summaries never match.
bool TRunResult::HasError(TErrorKind kind) const {
  return std::any_of(Entries.begin(), Entries.end(), [kind](const TResultEntry& entry) {
    const TResultError* error = std::get_if<TResultError>(&entry);
    return error != nullptr && error->Kind == kind;
  });
}

}  // namespace morvane

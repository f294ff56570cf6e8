// What a copy from one channel to another makes of each line
// (ChannelTable::CopyLines): the rule says what a line becomes, the channels
// do the reading and the writing.
#pragma once

#include <span>
#include <string_view>

namespace kelda::runtime {

// A place where a line may change: the byte `anchor` with one of the bytes
// of `neighbours` directly before it (kBefore) or directly after it (kAfter).
struct LineTrigger {
  enum class Side { kBefore, kAfter };

  unsigned char anchor;
  Side side;
  std::string_view neighbours;
};

class LineRule {
 public:
  // The most triggers a rule may have.
  static constexpr std::size_t kMostTriggers = 2;

  virtual ~LineRule() = default;

  // What `line` (its text, without the line end) becomes; the view stays
  // valid until the next call. Called for each line in file order, except
  // for lines that hold none of the triggers, which may be copied as they
  // stand without it.
  virtual std::string_view Rewrite(std::string_view line) = 0;

  // Every line that Rewrite gives back changed, or whose rewriting changes
  // the rule's state, holds one of these. A line that holds one may still
  // stay as it is. At most kMostTriggers; the span stays valid as long as the
  // rule.
  virtual std::span<const LineTrigger> Triggers() const noexcept = 0;

  // Told of each run of lines that is copied as it stands, without Rewrite:
  // whole lines, each with its CR LF, in file order among the lines given to
  // Rewrite, before they are written. What it throws ends the copy. Nothing
  // to do for a rule that looks only at the lines it may change.
  virtual void PassedUnchanged(std::string_view lines) { static_cast<void>(lines); }
};

}  // namespace kelda::runtime

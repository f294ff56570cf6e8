// What a copy from one channel to another makes of each line
// (ChannelTable::CopyLines): the rule says what a line becomes, the channels
// do the reading and the writing.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelda::runtime {

class LineRule {
 public:
  virtual ~LineRule() = default;

  // What `line` (its text, without the line end) becomes; the view stays
  // valid until the next call. Called for each line in file order, except
  // those that UnchangedLines lets through.
  virtual std::string_view Rewrite(std::string_view line) = 0;

  // Of `lines` (whole lines, each ended by CR LF, with no other CR, LF, NUL
  // or Ctrl-Z in them), the length of the first ones that Rewrite would give
  // back as they are and without any change of the rule's state: they are
  // copied as they stand, without a call of Rewrite.
  virtual std::size_t UnchangedLines(std::string_view lines) const noexcept = 0;
};

}  // namespace kelda::runtime

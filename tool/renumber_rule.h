// What the renumbering makes of each line of SCENERY.NEW: an area header
// becomes "[Area." with the next running number (three digits at least)
// and "]", a layer line "Layer=" with the number of the area it follows,
// and every other line stays as it is. The one rule of every pass over
// SCENERY.NEW, whichever way its lines are read and written.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "runtime/base/text.h"
#include "runtime/files/line_rule.h"
#include "tool/program_variables.h"

namespace kelda::tool {

// The area header that the renumbering writes for the area numbered by the
// decimal `digits`: "[Area." with the number, of three digits at least, and
// "]".
runtime::Text AreaHeader(std::string_view digits);

class RenumberRule final : public runtime::LineRule {
 public:
  // The next area header takes the number variables.AreaCounter; each header
  // counts it up and sets variables.AreaNumberText, which the layer lines
  // after it take. The variables must outlive the rule.
  explicit RenumberRule(ProgramVariables& variables);
  RenumberRule(const RenumberRule&) = delete;
  RenumberRule& operator=(const RenumberRule&) = delete;

  // The line as it is written: the line itself, or its rewritten form, which
  // replaces the whole line. A header is never a layer line as well.
  std::string_view Rewrite(std::string_view line) override;
  // A line holds a marker once upper-cased only where its anchor byte ("["
  // of the header marker, "=" of the layer marker) stands beside a byte that
  // upper-cases to the marker's next letter ("A" after "[", "R" before "=").
  std::span<const runtime::LineTrigger> Triggers() const noexcept override { return triggers_; }

 private:
  std::string_view NextHeader();
  void Renumber();
  void Build();

  ProgramVariables& variables_;
  runtime::Text header_neighbours_;
  runtime::Text layer_neighbours_;
  std::array<runtime::LineTrigger, 2> triggers_;
  bool numbered_ = false;
  // The two rewritten lines, kept ready for the next header and layer line.
  runtime::Text header_;
  runtime::Text layer_;
};

}  // namespace kelda::tool

// What `kelda --check` finds in a scenery library before it is renumbered:
// lines whose rewriting loses text or turns a comment into an area, layer
// lines before the first area, areas with no layer line or with several,
// areas that share a folder, what stops the pass, and the bytes that the
// reader drops or stops at.
//
// It reads nothing itself: the pass feeds it every line it takes, as read
// and as written, so that it judges exactly what the pass does. Each finding
// goes out as soon as it is known, named by its line: most at their own
// line, a folder that an earlier area has at its second line (naming the
// first), an area without a layer line at the area's end (naming its
// header's line, which is then behind findings of later lines). What is
// kept grows with the number of different folders only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tool/folder_table.h"
#include "tool/text_rules.h"

namespace kelda::tool {

struct Finding {
  std::uint64_t line = 0;  // from 1, in the lines the pass reads
  std::string message;     // English, one line, printable ASCII

  friend bool operator==(const Finding&, const Finding&) = default;
};

class LibraryCheck {
 public:
  using FindingOutput = std::function<void(const Finding&)>;
  // Each Local= folder of an area as it comes, without the blanks around
  // it: its text, its area (from 1) and its line.
  using FolderOutput =
      std::function<void(std::string_view folder, std::uint64_t area, std::uint64_t line)>;

  explicit LibraryCheck(FindingOutput output, FolderOutput folders = nullptr);
  LibraryCheck(const LibraryCheck&) = delete;
  LibraryCheck& operator=(const LibraryCheck&) = delete;

  // Lines that the pass copies unchanged as one piece: each ends with CR LF
  // and holds no marker, no NUL and no other CR or LF.
  void PlainLines(std::string_view lines);
  // One line that the pass took on its own: as read (`dropped_nuls` NUL
  // bytes were dropped from it), the marker the pass found in it, and the
  // line the pass wrote for it.
  void Line(std::string_view read, LineMarker marker, std::string_view written,
            std::size_t dropped_nuls);

  // What stops the pass at its next read.
  enum class Stop {
    kLineTooLong,   // a line longer than a text may be (error 5)
    kEmptyFile,     // no byte at all (error 62)
    kCtrlZAtStart,  // a Ctrl-Z as the first byte of the file (error 62)
  };
  void Stopped(Stop stop);
  // A Ctrl-Z ended the data and more than Ctrl-Z bytes follow it: in the
  // last line taken when it cut that line short, otherwise at the start of
  // the line after it.
  void CutByCtrlZ(bool within_last_line);
  // The data is used up: the last area is closed. Stopped() counts as the
  // end.
  void End();
  // The data cannot be read on: the area that the failure cuts short is not
  // judged as a whole (its findings so far are out already).
  void Abandon();

  // A finding about the same lines from elsewhere (the look-up of the
  // folders): counted and put out with the others.
  void Tell(std::uint64_t line, std::string message);

  std::uint64_t findings() const noexcept { return findings_; }

  // "NAME: N areas, M layer lines, K findings", without a line end.
  std::string Summary(std::string_view file_name) const;

 private:
  struct Area {
    std::uint64_t header_line = 0;
    std::uint64_t first_layer_line = 0;
  };

  void OpenArea();
  void CloseArea();
  void LayerLine(std::string_view written);
  void AddLocalLine(std::string_view line, std::uint64_t number);

  FindingOutput output_;
  FolderOutput folders_out_;
  std::uint64_t line_ = 0;  // the lines taken so far
  std::uint64_t areas_ = 0;
  std::uint64_t layer_lines_ = 0;
  std::uint64_t findings_ = 0;
  std::optional<Area> area_;
  FolderTable folders_;
};

// A line of a file as a finding quotes it: in double quotes, as ShownBytes
// shows code page 850, cut after 60 bytes with "...".
std::string Quoted(std::string_view line);

}  // namespace kelda::tool

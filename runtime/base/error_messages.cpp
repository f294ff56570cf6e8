/*
 * Looks up the German text for a runtime error number or a startup failure number. Each kind has
 * its own constant table, and both lookups go through Find, which scans for the first row with the
 * number. Neither lookup fails: an unlisted number gets a general message instead. The views
 * returned point at string literals, so they stay valid for the whole run and callers have nothing
 * to free.
 */
#include "runtime/base/error_messages.h"

#include <algorithm>
#include <array>

namespace kelda::runtime {
namespace {

struct NumberedMessage {
  ErrorNumber number;
  // A literal is split after an escape when the next letter is a hex digit, as in "\x9A"
  // "berlauf": a hex escape takes in every hex digit that follows, so the b and e would become
  // part of it. In "gen\x81gend" the g ends the escape by itself.
  std::string_view message;
};

// Code page 850: 0x81 is u umlaut, 0x84 a umlaut, 0x94 o umlaut, 0x9A U umlaut,
// 0xE1 sharp s.
constexpr std::array kErrorMessages{
    NumberedMessage{2, "Syntaxfehler"},
    NumberedMessage{5, "Funktionsaufruf unzul\x84ssig"},
    NumberedMessage{6,
                    "\x9A"
                    "berlauf"},
    NumberedMessage{7, "Nicht gen\x81gend Speicher"},
    NumberedMessage{9,
                    "Index au\xE1"
                    "erhalb des definierten Bereichs"},
    NumberedMessage{10, "Doppelte Definition"},
    NumberedMessage{11, "Division durch Null"},
    NumberedMessage{13, "Datentypen unvertr\x84glich"},
    NumberedMessage{14, "Speicher f\x81r Zeichenfolge nicht ausreichend"},
    NumberedMessage{16, "Zeichenfolgenausdruck zu komplex"},
    NumberedMessage{24,
                    "Zeit\x81"
                    "berschreitung am Ger\x84t aufgetreten"},
    NumberedMessage{25, "Ger\x84tefehler"},
    NumberedMessage{27, "Papier zu Ende"},
    NumberedMessage{40, "Variable erforderlich"},
    NumberedMessage{51, "Interner Fehler"},
    NumberedMessage{52, "Dateiname oder -nummer falsch"},
    NumberedMessage{53, "Datei nicht gefunden"},
    NumberedMessage{54, "Dateizugriffsmodus falsch"},
    NumberedMessage{55,
                    "Datei bereits ge\x94"
                    "ffnet"},
    NumberedMessage{57, "Ger\x84te-E/A-Fehler"},
    NumberedMessage{58, "Datei existiert bereits"},
    NumberedMessage{59, "Falsche Datensatzl\x84nge"},
    NumberedMessage{61, "Diskette/Festplatte voll"},
    NumberedMessage{62,
                    "Eingabe \x81"
                    "ber das Ende der Datei hinaus"},
    NumberedMessage{63, "Datensatznummer falsch"},
    NumberedMessage{64, "Dateiname falsch"},
    NumberedMessage{67, "Zu viele Dateien"},
    NumberedMessage{68, "Ger\x84t nicht verf\x81gbar"},
    NumberedMessage{69,
                    "\x9A"
                    "berlauf des Kommunikationspuffers"},
    NumberedMessage{70, "Zugriff verweigert"},
    NumberedMessage{71, "Diskette nicht bereit"},
    NumberedMessage{72, "Datentr\x84gerfehler"},
    NumberedMessage{73, "Leistungsmerkmal nicht verf\x81gbar"},
    NumberedMessage{74, "Zwischen Disketten/Festplatten umbenennen "},
    NumberedMessage{75, "Pfad/Datei-Zugriffsfehler"},
    NumberedMessage{76, "Pfad nicht gefunden"},
    NumberedMessage{80, "Leistungsmerkmal entfernt"},
    NumberedMessage{error::kCannotReport, "Fehler kann nicht ausgegeben werden"},
    NumberedMessage{431, "Es gibt keine aktuell aktive Form"},
    NumberedMessage{error::kStringSpaceCorrupt,
                    "Speicherinhalt f\x81r Zeichenfolge ver\x84ndert/ung\x81ltig"},
    NumberedMessage{error::kOutOfStackSpace, "Nicht gen\x81gend Stapelspeicher"},
};

// These texts are plain ASCII, unlike those above, so they do not depend on code page 850.
constexpr std::array kStartupMessages{
    NumberedMessage{startup::kTerminalSetup, "Terminal kann nicht eingerichtet werden"},
    NumberedMessage{startup::kSignalSetup, "Signalbehandlung kann nicht eingerichtet werden"},
    NumberedMessage{startup::kOutOfMemory, "Nicht genug Speicher zum Programmstart"},
};

// Returns a pointer into `table`, or null when no row has the number. Rows need no order; if a
// number stood twice, the first row would win.
template <std::size_t kSize>
const NumberedMessage* Find(const std::array<NumberedMessage, kSize>& table, int number) {
  const auto found =
      std::find_if(table.begin(), table.end(),
                   [number](const NumberedMessage& entry) { return entry.number == number; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::string_view ErrorMessage(ErrorNumber number) noexcept {
  const NumberedMessage* entry = Find(kErrorMessages, number);
  // The row for kCannotReport must stay in the table: the result of this second search is used
  // without a null check.
  if (entry == nullptr) entry = Find(kErrorMessages, error::kCannotReport);
  return entry->message;
}

// Searches only the startup table, so a startup number may equal an error number without the texts
// being mixed up. An unknown number gets a fixed text here, not the kCannotReport row.
std::string_view StartupFailureMessage(int number) noexcept {
  const NumberedMessage* entry = Find(kStartupMessages, number);
  return entry == nullptr ? "Unbekannter Fehler beim Programmstart" : entry->message;
}

}  // namespace kelda::runtime

/*
 * Builds the texts of run-time error and start failure reports, each enclosed in line breaks; the
 * former also names the place as two hexadecimal numbers.
 */
#include "runtime/error_report.h"

#include "runtime/error_messages.h"

namespace kelda::runtime {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void AppendHex4(std::uint16_t value, std::string& out) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // Takes the highest four bits first and keeps leading zeros: 0x1A2F gives "1A2F", 0x2F gives
  // "002F".
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xFu];
}

}  // namespace

std::string FormatPlace(Place place) {
  std::string text;
  AppendHex4(place.code, text);
  text += ':';
  AppendHex4(place.offset, text);
  return text;
}

std::string ErrorReport(ErrorNumber number, const std::optional<Place>& place) {
  std::string report{kLineEnd};
  report += ErrorMessage(number);
  report += " in ";
  report += "Zeile ";
  report += "Keine Zeilennummer in ";
  report += "Modul ";
  report += kModuleName;
  report += " an Adresse ";
  // Without a place a default Place is printed, so the report keeps its form.
  report += FormatPlace(place.value_or(Place{}));
  report += kLineEnd;
  return report;
}

std::string StartupFailureReport(int number) {
  std::string report{kLineEnd};
  report += "Laufzeitfehler ";
  report += std::to_string(number);
  report += ": ";
  report += StartupFailureMessage(number);
  report += kLineEnd;
  return report;
}

}  // namespace kelda::runtime

#include "runtime/ends/error_report.h"

#include <cstdio>

#include "runtime/base/error_messages.h"

namespace kelda::runtime {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string FormatPlace(Place place) {
  char text[sizeof "XXXX:YYYY"];
  std::snprintf(text, sizeof text, "%04X:%04X", unsigned{place.code}, unsigned{place.offset});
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

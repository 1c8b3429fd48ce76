/*
 * Builds a PictureReport from a picture's pixel size and optional byte count by running the shared
 * print analysis, then renders reports as labelled plain-text lines. MakeReport fills the fields
 * that ReportLines, FileResolutionLine and PlanLines later read. PlanLines joins the report lines,
 * the file-resolution line, one line per judged size and the sharp-distance line, in that fixed
 * order. Optional fields left unset are skipped in the output.
 */
#include "analysis/report.h"

#include "analysis/format_text.h"
#include "analysis/print_analysis.h"

namespace quenmoor {

PictureReport MakeReport(std::uint32_t width, std::uint32_t height,
                         std::optional<std::int64_t> bytes) {
  PictureReport report;
  report.width = width;
  report.height = height;
  // One buffer serves every formatted text, so each result is copied into a std::wstring before
  // the next call overwrites it.
  wchar_t text[kTextCapacity];
  if (bytes) {
    FormatSizeText(text, kTextCapacity, *bytes);
    report.size = text;
  }

  PrintAnalysisState record;
  AnalysisTexts texts;
  AnalyzePicture(record, width, height, texts);
  report.dimensions = texts.dimensions;
  report.aspectRatio = texts.aspectRatio;
  // The same analysed record is rendered twice, with units switched between the calls, so the
  // centimetre and inch texts come from one analysis. Each assignment must come before its
  // MaxPrintText call.
  record.units = 0;
  record.MaxPrintText(text, kTextCapacity);
  report.maxPrintCm = text;
  record.units = 1;
  record.MaxPrintText(text, kTextCapacity);
  report.maxPrintIn = text;
  report.maxPrintWidth = record.maxPrintWidth;
  report.printable = record.printable == 1;
  report.portrait = record.portrait == 1;
  return report;
}

std::wstring ReportLines(const PictureReport& r) {
  std::wstring out;
  const auto line = [&out](const wchar_t* label, const std::wstring& value) {
    out += label;
    out += L": ";
    out += value;
    out += L'\n';
  };
  if (r.format) line(L"Format", *r.format);
  if (r.size) line(L"Size", *r.size);
  if (r.location) line(L"Location", *r.location);
  line(L"Dimensions", r.dimensions);
  line(L"Aspect ratio", r.aspectRatio);
  line(L"Max High quality print possible (Centimeter)", r.maxPrintCm);
  line(L"Max High quality print possible (Inch)", r.maxPrintIn);
  return out;
}

std::wstring FailureReportLine(std::wstring_view line1, std::wstring_view line2,
                               std::wstring_view location, std::wstring_view reason) {
  std::wstring out;
  out.append(line1).append(L" ").append(line2);
  // An empty location or reason adds neither its text nor its separator, so two status lines alone
  // give "line1 line2" and a newline.
  if (!location.empty()) out.append(L" ").append(location);
  if (!reason.empty()) out.append(L": ").append(reason);
  out += L'\n';
  return out;
}

namespace {

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

}  // namespace

std::wstring FileResolutionLine(const PictureReport& r) {
  if (!r.dpi) return {};
  const std::optional<FilePrint> print = PrintAtFileResolution(r.width, r.height, *r.dpi);
  // Also empty when the stated resolution gives no finite print size, so no half-built line is
  // shown.
  if (!print) return {};
  std::wstring line = L"File resolution: " + Wide(FormatTrimmed(r.dpi->xDpi, 2)) + L" x " +
                      Wide(FormatTrimmed(r.dpi->yDpi, 2)) + L" dpi";
  if (IsCameraDefaultResolution(*r.dpi)) {
    line += L" (the value many cameras write whatever the picture: it chooses no print)";
  }
  // Multiplying by this factor turns the centimetre sizes into inches, e.g. 50.8 cm into 20 in.
  const double in = 1.0 / kExactCentimetresPerInch;
  line += L", a print of " + Wide(FormatTrimmed(print->widthCm, 1)) + L" x " +
          Wide(FormatTrimmed(print->heightCm, 1)) + L" cm (" +
          Wide(FormatTrimmed(print->widthCm * in, 1)) + L" x " +
          Wide(FormatTrimmed(print->heightCm * in, 1)) + L" in)\n";
  return line;
}

std::wstring PlanLines(const PictureReport& report, std::span<const PrintFit> sizes,
                       const std::optional<SharpPrint>& sharp, PrintUnit distanceUnit) {
  std::wstring out = ReportLines(report) + FileResolutionLine(report);
  for (const PrintFit& fit : sizes) out += PrintFitLine(fit) + L"\n";
  if (sharp) out += SharpPrintLine(*sharp, distanceUnit) + L"\n";
  return out;
}

}  // namespace quenmoor

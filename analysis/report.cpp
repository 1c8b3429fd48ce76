#include "analysis/report.h"

#include "analysis/print_analysis.h"

namespace quenmoor {

PictureReport MakeReport(std::uint32_t width, std::uint32_t height,
                         std::optional<std::int64_t> bytes) {
  PictureReport report;
  report.width = width;
  report.height = height;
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
  if (!location.empty()) out.append(L" ").append(location);
  if (!reason.empty()) out.append(L": ").append(reason);
  out += L'\n';
  return out;
}

}  // namespace quenmoor

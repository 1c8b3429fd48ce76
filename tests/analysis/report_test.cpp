// The report's plain lines: what the command line prints and the window copies.
#include "analysis/report.h"

#include <gtest/gtest.h>

namespace quenmoor {
namespace {

TEST(Report, LinesOfAFile) {
  PictureReport report = MakeReport(4000, 3000, 2500);
  report.format = L"JPG";
  report.location = L"/photos/caf\u00e9.JPG";
  EXPECT_EQ(ReportLines(report),
            L"Format: JPG\n"
            L"Size: 3 KB (Kilo Bytes)\n"
            L"Location: /photos/caf\u00e9.JPG\n"
            L"Dimensions: 4000 X 3000 Pixels\n"
            L"Aspect ratio:  1.33 (4:3)\n"
            L"Max High quality print possible (Centimeter): 293 X 221 cm\n"
            L"Max High quality print possible (Inch): 115.5\" X 86.8\"\n");
}

// Without a file, only what the pixels decide; a picture too small for a print says so.
TEST(Report, LinesOfPixelsAlone) {
  EXPECT_EQ(ReportLines(MakeReport(166, 500, std::nullopt)),
            L"Dimensions: 166 X 500 Pixels\n"
            L"Aspect ratio:  0.33 (Non standard)\n"
            L"Max High quality print possible (Centimeter): Too Small\n"
            L"Max High quality print possible (Inch): Too Small\n");
}

}  // namespace
}  // namespace quenmoor

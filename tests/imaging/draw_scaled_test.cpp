#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/imaging/ximage.h"
#include "platform/owners/cairo_owners.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

using testing::Argb;

// The premultiplied pixel at (x, y) of a cairo ARGB32 surface, as 0xAARRGGBB.
std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::uint32_t v = 0;
  std::memcpy(&v, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
  return v;
}

// A cairo target filled with one opaque colour.
struct Target {
  CairoSurface surface;
  CairoContext cr;
  Target(int width, int height, double r, double g, double b)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
        cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
  }
  std::uint32_t At(int x, int y) const { return PixelAt(surface, x, y); }
};

// Red, green / blue, half-transparent white.
CxImage Quad() {
  testing::Picture p{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}};
  CxImage image;
  EXPECT_TRUE(image.LoadFromMemory(testing::EncodePng(p), kTypePng));
  return image;
}

constexpr std::uint32_t kGray = 0xFF808080;  // the target's colour, 0.5 grey

TEST(DrawScaled, NearestPixelAtTheGivenRectangle) {
  const CxImage image = Quad();
  Target t(8, 8, 0.5, 0.5, 0.5);
  ASSERT_EQ(t.At(0, 0), kGray);
  EXPECT_TRUE(image.DrawScaled(t.cr, 1, 2, 6, 4, nullptr, false));
  // Each picture pixel covers 3 x 2 target pixels, with hard edges.
  for (int y = 2; y < 4; ++y) {
    for (int x = 1; x < 4; ++x) EXPECT_EQ(t.At(x, y), Argb(255, 255, 0, 0)) << x << "," << y;
    for (int x = 4; x < 7; ++x) EXPECT_EQ(t.At(x, y), Argb(255, 0, 255, 0)) << x << "," << y;
  }
  EXPECT_EQ(t.At(1, 4), Argb(255, 0, 0, 255));
  EXPECT_EQ(t.At(3, 5), Argb(255, 0, 0, 255));
  // Outside the rectangle nothing changes.
  for (const auto& [x, y] : {std::pair{0, 2}, {7, 3}, {1, 1}, {6, 6}, {0, 0}}) {
    EXPECT_EQ(t.At(x, y), kGray) << x << "," << y;
  }
}

TEST(DrawScaled, BlendsTransparentPixelsOverTheTarget) {
  const CxImage image = Quad();
  Target t(2, 2, 0.0, 0.0, 1.0);  // blue
  EXPECT_TRUE(image.DrawScaled(t.cr, 0, 0, -1, -1, nullptr, false));
  const std::uint32_t blended = t.At(1, 1);  // half white over blue
  EXPECT_EQ(testing::Channel(blended, 24), 255);
  EXPECT_NEAR(testing::Channel(blended, 16), 128, 1);
  EXPECT_NEAR(testing::Channel(blended, 8), 128, 1);
  EXPECT_EQ(testing::Channel(blended, 0), 255);
}

TEST(DrawScaled, NegativeSizeMeansThePicturesOwnSize) {
  const CxImage image = Quad();
  Target t(4, 4, 0.5, 0.5, 0.5);
  EXPECT_TRUE(image.DrawScaled(t.cr, 1, 1, -1, 2, nullptr, false));
  EXPECT_EQ(t.At(1, 1), Argb(255, 255, 0, 0));
  EXPECT_EQ(t.At(2, 1), Argb(255, 0, 255, 0));
  EXPECT_EQ(t.At(3, 1), kGray);  // two pixels wide
  EXPECT_EQ(t.At(1, 2), Argb(255, 0, 0, 255));
  EXPECT_EQ(t.At(1, 3), kGray);
}

TEST(DrawScaled, HonoursTheClipAndRestoresTheContext) {
  const CxImage image = Quad();
  Target t(8, 8, 0.5, 0.5, 0.5);
  cairo_set_operator(t.cr, CAIRO_OPERATOR_SOURCE);
  cairo_translate(t.cr, 0.0, 0.0);
  const ClipRect clip{0, 0, 3, 8};
  EXPECT_TRUE(image.DrawScaled(t.cr, 0, 0, 8, 8, &clip, false));
  EXPECT_EQ(t.At(2, 0), Argb(255, 255, 0, 0));
  EXPECT_EQ(t.At(3, 0), kGray);
  EXPECT_EQ(t.At(5, 6), kGray);
  EXPECT_EQ(cairo_get_operator(t.cr), CAIRO_OPERATOR_SOURCE);
  double x1, y1, x2, y2;
  cairo_clip_extents(t.cr, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x2 - x1, 8.0);
  EXPECT_EQ(y2 - y1, 8.0);
  // An empty clip draws nothing.
  const ClipRect empty{4, 4, 4, 8};
  EXPECT_FALSE(image.DrawScaled(t.cr, 0, 0, 8, 8, &empty, false));
  EXPECT_EQ(t.At(4, 5), kGray);
}

TEST(DrawScaled, EmptyPictureOrZeroSizeDrawsNothing) {
  Target t(4, 4, 0.5, 0.5, 0.5);
  const CxImage empty;
  EXPECT_EQ(empty.GetType(), kTypeUnknown);
  EXPECT_FALSE(empty.DrawScaled(t.cr, 0, 0, 4, 4, nullptr, false));
  const CxImage image = Quad();
  EXPECT_FALSE(image.DrawScaled(t.cr, 0, 0, 0, 4, nullptr, false));
  EXPECT_FALSE(image.DrawScaled(t.cr, 0, 0, 4, 0, nullptr, false));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(t.At(x, y), kGray);
  }
}

// A reduction averages what each target pixel covers, smoothing or not: one-pixel black and
// white columns drawn at half their width are an even grey, where picking pixels would give
// black or white.
TEST(DrawScaled, AReductionAveragesThePixelsItCovers) {
  testing::Picture lines;
  lines.width = 8;
  lines.height = 4;
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const std::uint8_t v = x % 2 ? 255 : 0;
      lines.rgba.insert(lines.rgba.end(), {v, v, v, 255});
    }
  }
  CxImage image;
  ASSERT_TRUE(image.LoadFromMemory(testing::EncodePng(lines), kTypePng));
  Target t(8, 4, 1.0, 0.0, 0.0);
  EXPECT_TRUE(image.DrawScaled(t.cr, 2, 1, 4, 2, nullptr, false));
  for (int y = 1; y < 3; ++y) {
    for (int x = 2; x < 6; ++x) {
      const std::uint32_t px = t.At(x, y);
      EXPECT_NEAR(testing::Channel(px, 16), 128, 2) << x << "," << y;
      EXPECT_NEAR(testing::Channel(px, 0), 128, 2) << x << "," << y;
    }
  }
  EXPECT_EQ(t.At(1, 1), Argb(255, 255, 0, 0));  // nothing outside the rectangle
  EXPECT_EQ(t.At(6, 2), Argb(255, 255, 0, 0));
}

TEST(DrawScaled, SmoothingMixesNeighbours) {
  const CxImage image = Quad();
  Target t(16, 16, 0.5, 0.5, 0.5);
  EXPECT_TRUE(image.DrawScaled(t.cr, 0, 0, 16, 16, nullptr, true));
  const std::uint32_t middle = t.At(7, 2);  // between red and green
  EXPECT_GT(testing::Channel(middle, 16), 0);
  EXPECT_GT(testing::Channel(middle, 8), 0);
}

// Artwork at two densities: a 2 x 1 normal render (red, green) and its 4 x 2 dense render, whose
// left half is a column of blue and a column of white, so that each render is told apart.
struct Artwork {
  std::vector<std::uint8_t> normal =
      testing::EncodePng(testing::Picture{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}});
  std::vector<std::uint8_t> dense = testing::EncodePng(
      testing::Picture{4, 2, {0, 0, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255,
                              0, 0, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255}});
};

// A target of width x height logical pixels at `scale` device pixels per logical pixel.
struct ScaledTarget : Target {
  ScaledTarget(int width, int height, int scale) : Target(width * scale, height * scale, 0, 0, 0) {
    cr.reset();
    cairo_surface_set_device_scale(surface, scale, scale);
    cr.reset(cairo_create(surface));
  }
};

TEST(DrawScaled, ArtworkDrawsTheRenderOfTheTargetsDensity) {
  const Artwork art;
  for (const int loadedFor : {1, 2}) {
    SCOPED_TRACE(loadedFor);
    CxImage image;
    ASSERT_TRUE(image.LoadArtwork(art.normal, art.dense, kTypePng, loadedFor));
    EXPECT_EQ(image.ArtDensity(), loadedFor);  // only the render asked for is decoded first
    EXPECT_EQ(image.PixelWidth(), 2u);         // sizes are always the normal render's
    EXPECT_EQ(image.PixelHeight(), 1u);
    ASSERT_EQ(static_cast<int>(image.Store().Width()), 2 * loadedFor);

    ScaledTarget dense(2, 1, 2);
    EXPECT_TRUE(image.DrawScaled(dense.cr, 0, 0, -1, -1, nullptr, false));
    EXPECT_EQ(dense.At(0, 0), Argb(255, 0, 0, 255));  // the dense render, pixel for pixel
    EXPECT_EQ(dense.At(1, 1), Argb(255, 255, 255, 255));
    EXPECT_EQ(dense.At(2, 0), Argb(255, 0, 255, 0));

    ScaledTarget normal(2, 1, 1);
    EXPECT_TRUE(image.DrawScaled(normal.cr, 0, 0, -1, -1, nullptr, false));
    EXPECT_EQ(normal.At(0, 0), Argb(255, 255, 0, 0));  // the normal render, not a reduction
    EXPECT_EQ(normal.At(1, 0), Argb(255, 0, 255, 0));
  }
}

TEST(DrawScaled, ArtworkWithoutAUsableDenseRenderUsesTheNormalOne) {
  const Artwork art;
  const std::vector<std::uint8_t> broken(art.dense.begin(), art.dense.begin() + 20);
  const std::vector<std::uint8_t> odd =
      testing::EncodePng(testing::Picture{3, 1, std::vector<std::uint8_t>(12, 255)});
  for (const std::vector<std::uint8_t>* dense : {&broken, &odd}) {
    CxImage image;
    ASSERT_TRUE(image.LoadArtwork(art.normal, *dense, kTypePng, 2));
    EXPECT_EQ(image.ArtDensity(), 1);
    EXPECT_EQ(image.PixelWidth(), 2u);
    ScaledTarget target(2, 1, 2);
    EXPECT_TRUE(image.DrawScaled(target.cr, 0, 0, -1, -1, nullptr, false));
    EXPECT_EQ(target.At(0, 0), Argb(255, 255, 0, 0));  // the normal render, doubled
    EXPECT_EQ(target.At(1, 1), Argb(255, 255, 0, 0));
  }
  CxImage none;
  EXPECT_FALSE(none.LoadArtwork({}, art.dense, kTypePng, 1));
}

}  // namespace
}  // namespace quenmoor::imaging

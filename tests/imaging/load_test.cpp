// CxImage's loads: by the asked type, then by content; the preview's bounded store; failures
// that keep the previous picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "platform/imaging/image_type.h"
#include "platform/imaging/load_control.h"
#include "platform/imaging/ximage.h"
#include "platform/text/wide_text.h"
#include "tests/imaging/encode.h"
#include "tests/imaging/inflating_png.h"
#include "tests/imaging/store.h"

namespace quenmoor::imaging {
namespace {

class LoadFromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/quenmoor-load-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes `bytes` under the name `name` (bytes, any encoding) and returns the wide path.
  std::wstring Write(const std::string& name, const testing::Bytes& bytes) {
    const std::string path = dir_ + "/" + name;
    testing::WriteFile(path, bytes);
    files_.push_back(path);
    return WideFromBytes(path);
  }
  std::string dir_;
  std::vector<std::string> files_;
};

// A followed load counts every row the decoder announced, whatever the format, and gives the
// same picture as an unfollowed one.
TEST_F(LoadFromFile, AFollowedLoadCountsItsRows) {
  const testing::Picture picture = testing::Solid(120, 90, 200, 100, 50);
  const struct {
    const char* name;
    testing::Bytes bytes;
    std::uint32_t type;
  } cases[] = {{"a.png", testing::EncodePng(picture), kTypePng},
               {"a.jpg", testing::EncodeJpeg(picture), kTypeJpeg},
               {"a.tif", testing::EncodeTiff(picture), kTypeTiff},
               {"a.gif", testing::EncodeGif(picture), kTypeGif}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = Write(c.name, c.bytes);
    LoadControl control;
    CxImage followed;
    ASSERT_TRUE(followed.LoadFromFile(path.c_str(), c.type, &control));
    CxImage plain;
    ASSERT_TRUE(plain.LoadFromFile(path.c_str(), c.type));
    EXPECT_EQ(followed.PixelWidth(), plain.PixelWidth());
    EXPECT_EQ(followed.PixelHeight(), plain.PixelHeight());
    EXPECT_GT(control.rowsTotal.load(), 0u);
    EXPECT_GE(control.rowsDone.load(), control.rowsTotal.load());
    EXPECT_EQ(control.Permille(), 1000u);
  }
}

// A stop asked before or during a load fails it, keeps the previous picture, and tries no other
// decoder; a stop during the load ends it long before its last row.
TEST_F(LoadFromFile, AStoppedLoadFailsAndKeepsThePreviousPicture) {
  const std::wstring small = Write("small.png", testing::EncodePng(testing::Gradient(40, 30)));
  CxImage image;
  ASSERT_TRUE(image.LoadFromFile(small.c_str(), kTypePng));

  LoadControl early;
  early.stop = true;
  EXPECT_FALSE(image.LoadFromFile(small.c_str(), kTypePng, &early));
  EXPECT_STREQ(image.LastError(), "the load was stopped");
  EXPECT_EQ(image.PixelWidth(), 40u);

  const std::string huge = dir_ + "/huge.png";
  ASSERT_TRUE(testing::WriteInflatingPng(huge, 65535, 65535, 1, 2, 3));
  files_.push_back(huge);
  LoadControl control;
  std::thread stopper([&] {
    while (control.rowsDone.load() < 100) std::this_thread::yield();
    control.stop = true;
  });
  EXPECT_FALSE(image.LoadFromFile(WideFromBytes(huge).c_str(), kTypePng, &control));
  stopper.join();
  EXPECT_STREQ(image.LastError(), "the load was stopped");
  EXPECT_LT(control.rowsDone.load(), 65535u);
  EXPECT_EQ(image.PixelWidth(), 40u);
}

// Asks the load to stop at its first row and counts the rows that still come.
class StoppingSink : public RowSink {
 public:
  explicit StoppingSink(LoadControl& control) : control_(control) {}
  bool Begin(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t rowCount) override {
    total = rowCount;
    return true;
  }
  void Row(std::uint32_t, const std::uint8_t*) override {
    ++rows;
    control_.stop = true;
  }
  std::uint32_t total = 0;
  std::uint32_t rows = 0;

 private:
  LoadControl& control_;
};

// A progressive JPEG's rows are made after its last read, so the file source cannot stop them:
// the decoder hears the stop between rows.
TEST(StopDuringDecode, EndsAProgressiveJpegsOutputPass) {
  testing::JpegOptions progressive;
  progressive.progressive = true;
  const testing::Bytes bytes = testing::EncodeJpeg(testing::Gradient(96, 600), progressive);
  LoadControl control;
  StoppingSink sink(control);
  MemoryByteSource source(bytes);
  DecodeOptions options;
  options.control = &control;
  const DecodeResult result = JpegDecoder().Decode(source, sink, options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.reason, "the load was stopped");
  EXPECT_EQ(sink.total, 600u);
  EXPECT_LE(sink.rows, 2u);
}

TEST_F(LoadFromFile, ContentDecidesWhenTheTypeIsWrong) {
  const std::wstring path = Write("photo.jpg", testing::EncodePng(testing::Solid(30, 20, 9, 8, 7)));
  CxImage image;
  ASSERT_TRUE(image.LoadFromFile(path.c_str(), kTypeJpeg)) << image.LastError();
  EXPECT_EQ(image.GetType(), kTypePng);
  EXPECT_EQ(image.PixelWidth(), 30u);
  EXPECT_EQ(image.PixelHeight(), 20u);
  EXPECT_EQ(testing::PixelAt(image.Store(), 29, 19), testing::Argb(255, 9, 8, 7));

  // Every format of this kit, under a name that names another.
  const struct {
    testing::Bytes bytes;
    ImageTypeId type;
  } cases[] = {
      {testing::EncodeJpeg(testing::Solid(30, 20, 9, 8, 7)), kTypeJpeg},
      {testing::EncodeTiff(testing::Solid(30, 20, 9, 8, 7)), kTypeTiff},
      {testing::EncodeGif(testing::Solid(30, 20, 9, 8, 7)), kTypeGif},
  };
  for (const auto& c : cases) {
    const std::wstring p = Write("picture" + std::to_string(c.type) + ".png", c.bytes);
    ASSERT_TRUE(image.LoadFromFile(p.c_str(), kTypePng)) << c.type << image.LastError();
    EXPECT_EQ(image.GetType(), c.type);
    EXPECT_EQ(image.PixelWidth(), 30u);
  }
}

TEST_F(LoadFromFile, AnyFileNameWorks) {
  const testing::Bytes png = testing::EncodePng(testing::Solid(4, 3, 0, 0, 0));
  for (const std::string name : {"caf\xc3\xa9 \xe5\x86\x99.png", "latin1 \xe9\xff.png", " .png"}) {
    const std::wstring path = Write(name, png);
    CxImage image;
    EXPECT_TRUE(image.LoadFromFile(path.c_str(), kTypePng)) << name;
    EXPECT_EQ(image.PixelHeight(), 3u) << name;
  }
}

TEST_F(LoadFromFile, FailuresKeepThePreviousPicture) {
  const std::wstring good = Write("good.png", testing::EncodePng(testing::Solid(5, 6, 1, 1, 1)));
  const std::wstring text = Write("notes.jpg", testing::Bytes(4000, 'x'));
  const std::wstring empty = Write("empty.gif", {});
  // A picture cut short: announced by its header, then its data ends. Half a picture is none.
  testing::Bytes jpeg = testing::EncodeJpeg(testing::Gradient(64, 48));
  jpeg.resize(jpeg.size() - jpeg.size() / 4);  // the tables take less than half
  const std::wstring cut = Write("cut.jpg", jpeg);
  CxImage image;
  EXPECT_FALSE(image.LoadFromFile(cut.c_str(), kTypeJpeg));
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.PixelWidth(), 0u);
  ASSERT_TRUE(image.LoadFromFile(good.c_str(), kTypePng));
  const std::wstring dir = WideFromBytes(dir_);
  for (const std::wstring& bad : {cut, text, empty, dir, dir + L"/missing.png"}) {
    EXPECT_FALSE(image.LoadFromFile(bad.c_str(), kTypePng));
    EXPECT_STRNE(image.LastError(), "");
    EXPECT_EQ(image.PixelWidth(), 5u);
    EXPECT_EQ(image.GetType(), kTypePng);
  }
  EXPECT_FALSE(image.LoadFromFile(nullptr, kTypePng));
  EXPECT_TRUE(image.IsValid());
}

// A named pipe with no writer: opening it must not wait, and it is no picture.
TEST_F(LoadFromFile, NamedPipeFailsAtOnce) {
  const std::string pipe = dir_ + "/pipe.jpg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  files_.push_back(pipe);
  const std::wstring path = WideFromBytes(pipe);
  CxImage image;
  EXPECT_FALSE(image.LoadFromFile(path.c_str(), kTypeJpeg));
  EXPECT_EQ(FileByteCount(path.c_str()), 0);
}

// The preview's store keeps 700 pixels on the long side at least; the size is the file's.
TEST_F(LoadFromFile, StoreIsNoLargerThanThePreviewNeeds) {
  const struct {
    const char* name;
    testing::Bytes bytes;
    std::uint32_t width, height, storeWidth, storeHeight;
  } cases[] = {
      {"big.jpg", testing::EncodeJpeg(testing::Gradient(3000, 1700)), 3000, 1700, 750, 425},
      {"big.png", testing::EncodePng(testing::Gradient(1500, 2900)), 1500, 2900, 375, 725},
      {"small.tif", testing::EncodeTiff(testing::Gradient(300, 200)), 300, 200, 300, 200},
  };
  for (const auto& c : cases) {
    const std::wstring path = Write(c.name, c.bytes);
    CxImage image;
    ASSERT_TRUE(image.LoadFromFile(path.c_str(), kTypeUnknown)) << c.name;
    EXPECT_EQ(image.PixelWidth(), c.width) << c.name;
    EXPECT_EQ(image.PixelHeight(), c.height) << c.name;
    EXPECT_EQ(static_cast<int>(image.Store().Width()), static_cast<int>(c.storeWidth)) << c.name;
    EXPECT_EQ(static_cast<int>(image.Store().Height()), static_cast<int>(c.storeHeight)) << c.name;
  }
  // Resources keep every pixel.
  CxImage resource;
  ASSERT_TRUE(resource.LoadFromResource(cases[1].bytes, kTypePng));
  EXPECT_EQ(static_cast<int>(resource.Store().Width()), 1500);
}

}  // namespace
}  // namespace quenmoor::imaging

// The headless host and the system services that go through it: the open-file dialog, the
// shell, resources and icons, system values, pixels and PNG files.
#include "platform/host/headless/headless_host.h"
#include "platform/owners/cairo_owners.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "platform/win/win.h"

namespace quenmoor::win {
namespace {

// The filter list of the analyse command, as one block of NUL-ended texts.
const wchar_t kFilter[] =
    L"Any Image\0*.bmp;*.jpg\0;Jpeg Image (*.jpg)\0*.jpg\0Png Image (*.png)\0*.png\0All "
    L"Files(*.*)\0*.*\0";

// Registers the class used for every owner and top-level window in this file. Its background brush
// is the system-colour index plus one, so the window paints in that system colour. A second
// registration of the same name is not checked, so calling this again in a later test is harmless
// to the test.
void RegisterPlainClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = L"HostPlain";
  RegisterClassExW(&wc);
}

class OpenFileTest : public ::testing::Test {
 protected:
  // Each test starts with a visible, captioned, focused owner window and a dialog structure whose
  // buffer is known. This lets the tests see whether the dialog disabled the owner, repainted it
  // and gave the focus back.
  void SetUp() override {
    RegisterPlainClass();
    owner_ = CreateWindowExW(0, L"HostPlain", L"Owner", WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(host_.Window(owner_)->info.title, L"Owner");
    EXPECT_TRUE(host_.Window(owner_)->info.captioned);
    SetFocus(owner_);
    // Pumping runs the messages that creating, showing and focusing the owner have queued. Without
    // it they would still be pending when the dialog opens.
    host_.Pump();
    // The buffer is filled with 'x' and its first character is then set to NUL. That gives no
    // starting name, and a test can still tell whether anything past the first character was
    // written.
    std::wmemset(file_, L'x', 260);
    file_[0] = L'\0';
    ofn_ = OPENFILENAMEW{};
    ofn_.lStructSize = sizeof ofn_;
    ofn_.hwndOwner = owner_;
    ofn_.lpstrFilter = kFilter;
    ofn_.nFilterIndex = 1;
    ofn_.lpstrFile = file_;
    // The buffer holds 260 wide characters including the terminator, so the longest path that fits
    // has 259 characters.
    ofn_.nMaxFile = 260;
    ofn_.lpstrDefExt = L"JPG";
    ofn_.Flags = 0x00880022;
  }
  void TearDown() override { DestroyWindow(owner_); }
  host::HeadlessHost host_;
  HWND owner_ = nullptr;
  wchar_t file_[260];
  OPENFILENAMEW ofn_{};
};

TEST_F(OpenFileTest, AChosenPathComesBackWithItsNameAndExtensionOffsets) {
  host_.AnswerOpenFile("/home/ann/Pictures/PHOTO.JPG");
  bool ownerDisabled = false;
  bool ownerPainted = false;
  // This callback runs while the dialog is open. GetUpdateRect returns false once the owner has no
  // region left to paint, so `ownerPainted` means the invalidation below was painted during the
  // dialog.
  host_.whileFileDialogOpen = [&] {
    ownerDisabled = !IsWindowEnabled(owner_);
    RECT update;
    ownerPainted = !GetUpdateRect(owner_, &update, FALSE);
  };
  InvalidateRect(owner_, nullptr, TRUE);  // the owner must repaint while the dialog is open
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_STREQ(file_, L"/home/ann/Pictures/PHOTO.JPG");
  // The directory part "/home/…/Pictures/" is 19 characters long, so the name starts at 19.
  // "PHOTO." covers 19 to 24, so the extension offset is 25, just past the dot.
  EXPECT_EQ(ofn_.nFileOffset, 19);
  EXPECT_EQ(ofn_.nFileExtension, 25);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(ownerPainted);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(GetFocus(), owner_);  // the focus comes back
  // The host records one request for each dialog shown. The stored filters are the filter block
  // split at each NUL into name and pattern pairs.
  ASSERT_EQ(host_.FileDialogRequests().size(), 1u);
  const OpenFileRequest& request = host_.FileDialogRequests()[0];
  ASSERT_EQ(request.filters.size(), 4u);
  // Splitting at NULs keeps the ';' that follows the first pattern's terminator in the block. It
  // therefore begins the second filter's name.
  EXPECT_EQ(request.filters[1].first, L";Jpeg Image (*.jpg)");
  EXPECT_EQ(request.filters[0].second, L"*.bmp;*.jpg");
  // The request counts filters from zero, while `nFilterIndex` counts them from one.
  EXPECT_EQ(request.selectedFilter, 0u);
  EXPECT_EQ(request.defaultExtension, L"JPG");
}

TEST_F(OpenFileTest, CancelAndPathsLongerThanTheBufferFailAndLeaveTheBufferAlone) {
  host_.CancelOpenFile();
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  // A cancel sets no extended error, which tells it apart from the buffer failure below.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(file_[0], L'\0');

  // `fits` needs 259 characters plus a terminator, exactly the 260 that `nMaxFile` allows.
  // `tooLong` needs 261.
  const std::string fits = "/" + std::string(258, 'a');     // 259 characters and the terminator
  const std::string tooLong = "/" + std::string(259, 'a');  // 260 characters
  host_.AnswerOpenFile(tooLong);
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // Too small a buffer leaves it as it was: the NUL stays first and the 'x' fill after it stays
  // too.
  EXPECT_EQ(file_[0], L'\0');
  EXPECT_EQ(file_[1], L'x');
  host_.AnswerOpenFile(fits);
  EXPECT_TRUE(GetOpenFileNameW(&ofn_));
  EXPECT_EQ(std::wcslen(file_), 259u);
  // Nothing queued: cancelled.
  EXPECT_FALSE(GetOpenFileNameW(&ofn_));
}

TEST_F(OpenFileTest, FileNamesThatAreNotUtf8SurviveTheTripThroughWideText) {
  host_.AnswerOpenFile("/tmp/caf\xE9.jpg");
  ASSERT_TRUE(GetOpenFileNameW(&ofn_));
  // "/tmp/caf" is eight characters, so index 8 holds what the byte that is not valid UTF-8 became.
  // It comes back as one wide character with a fixed value, not dropped or replaced.
  EXPECT_EQ(file_[8], static_cast<wchar_t>(0xDCE9));
}

TEST(HeadlessHostTest, ShellOpenGoesToTheHostAndOtherVerbsFail) {
  host::HeadlessHost host;
  // ShellExecuteW reports success as a value above 32, and failure as 32 or less.
  auto code = [](HINSTANCE h) { return reinterpret_cast<UINT_PTR>(h); };
  EXPECT_GT(code(ShellExecuteW(nullptr, L"open", L"https://www.tavrello.com/photos-on-canvas.asp",
                               nullptr, nullptr, SW_SHOWNORMAL)),
            32u);
  EXPECT_LE(code(ShellExecuteW(nullptr, L"print", L"https://example.org/", nullptr, nullptr,
                               SW_SHOWNORMAL)),
            32u);
  EXPECT_LE(code(ShellExecuteW(nullptr, L"open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)), 32u);
  // Only the successful "open" call is recorded. The "print" verb and the null file leave no
  // address behind.
  ASSERT_EQ(host.OpenedAddresses().size(), 1u);
  EXPECT_EQ(host.OpenedAddresses()[0], L"https://www.tavrello.com/photos-on-canvas.asp");
}

TEST(HeadlessHostTest, SystemValuesComeFromTheHostsScreen) {
  host::HeadlessHost host;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The work area is the whole 1920 × 1080 screen, with no part kept back.
  EXPECT_TRUE((work.left == 0 && work.top == 0 && work.right == 1920 && work.bottom == 1080));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  // A colour index the host does not know gives 0.
  EXPECT_EQ(GetSysColor(1000), 0u);
  HBRUSH brush = GetSysColorBrush(COLOR_BTNFACE);
  // Repeated calls hand back the same brush handle, and that brush holds the current system
  // colour.
  EXPECT_EQ(brush, GetSysColorBrush(COLOR_BTNFACE));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
}

TEST(HeadlessHostTest, ResourcesAreFoundByTypeAndIdAndIconsReachTheHost) {
  host::HeadlessHost host;
  const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  ASSERT_TRUE(RegisterResource(L"PNG", MAKEINTRESOURCEW(219), png));
  // A type and id that are already registered are refused, even when the new data is empty.
  EXPECT_FALSE(RegisterResource(L"PNG", MAKEINTRESOURCEW(219), {}));
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(219), L"png");  // type names ignore case
  ASSERT_NE(res, nullptr);
  // The size is that of the seven registered bytes.
  EXPECT_EQ(SizeofResource(nullptr, res), 7u);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, res)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(220), L"PNG"), nullptr);
  // This handle never came from FindResourceW, so the size and load calls must fail on it without
  // reading it.
  const auto madeUp = reinterpret_cast<HRSRC>(static_cast<UINT_PTR>(0x4242));
  EXPECT_EQ(SizeofResource(nullptr, madeUp), 0u);
  EXPECT_EQ(LoadResource(nullptr, madeUp), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);

  // An icon group uses the same registry. LoadImageW at the large size (32) and the small size
  // (16) makes two icons that carry the registered bytes unchanged.
  ASSERT_TRUE(RegisterResource(RT_GROUP_ICON, MAKEINTRESOURCEW(128), png));
  auto big =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  auto small = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128),
                                             IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  ASSERT_TRUE(big && small);
  EXPECT_EQ(GetIconData(big)->cx, 32);
  EXPECT_EQ(GetIconData(small)->cy, 16);
  EXPECT_EQ(GetIconData(small)->bytes, png);
  // Id 129 was never registered, so no icon is made.
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(129), IMAGE_ICON, 32, 32, 0), nullptr);

  RegisterPlainClass();
  HWND top = CreateWindowExW(0, L"HostPlain", L"", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  // WM_SETICON returns the previous icon, and the window had none yet.
  EXPECT_EQ(SendMessageW(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  SendMessageW(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  EXPECT_EQ(host.Window(top)->bigIcon, big);
  EXPECT_EQ(host.Window(top)->smallIcon, small);
  EXPECT_EQ(SendMessageW(top, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  DestroyWindow(top);
  // Destroying the icon succeeds once. A second destroy fails, and its data can no longer be
  // looked up.
  EXPECT_TRUE(DestroyIcon(big));
  EXPECT_FALSE(DestroyIcon(big));
  EXPECT_EQ(GetIconData(big), nullptr);
}

TEST(HeadlessHostTest, AWindowIsReadPixelByPixelAndSavedAsPng) {
  host::HeadlessHost host;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  // The background is the highlight system colour, so its pixels can be compared with GetSysColor.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_HIGHLIGHT + 1));
  wc.lpszClassName = L"HostBlue";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, L"HostBlue", L"", WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
  // Pumping paints the newly shown window before its pixels are read.
  host.Pump();
  EXPECT_EQ(host.Pixel(top, 0, 0), GetSysColor(COLOR_HIGHLIGHT));
  // The client area is 794 × 571, which matches the screen values above: 800 − 2 × 3 frame wide
  // and 600 − 23 caption − 2 × 3 frame high. So (793, 570) is the last pixel inside it and x = 794
  // is outside.
  EXPECT_EQ(host.Pixel(top, 793, 570), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(host.Pixel(top, 794, 0), 0xFFFFFFFFu);
  // A point outside the client area, or a null window, reads as 0xFFFFFFFF.
  EXPECT_EQ(host.Pixel(nullptr, 0, 0), 0xFFFFFFFFu);
  // The process id in the name keeps test runs that overlap from sharing one file.
  const std::string path = ::testing::TempDir() + "headless_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(host.SavePng(top, path));
  // The file is read back through cairo to check that its size is that of the client area.
  const CairoSurface back{cairo_image_surface_create_from_png(path.c_str())};
  EXPECT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), 794);
  EXPECT_EQ(cairo_image_surface_get_height(back), 571);
  std::remove(path.c_str());
  // The close button becomes WM_CLOSE, which destroys the window by default.
  host.Close(top);
  // The close request only takes effect once the queued WM_CLOSE is pumped through DefWindowProcW.
  host.Pump();
  EXPECT_FALSE(IsWindow(top));
}

}  // namespace
}  // namespace quenmoor::win

// Writes a HEIF stored with an EXIF-style orientation, which libheif's encoder turns into the
// container's irot and imir boxes: a 64 x 48 picture of four quadrants (red, green / blue, white),
// or the picture of a binary PPM (the benchmark's phone picture).
//   c++ -std=c++20 make_rotated_heif.cpp $(pkg-config --cflags --libs libheif) -o /tmp/mrh
//   /tmp/mrh 6 ../heif/rotated.heic && /tmp/mrh 2 ../heif/mirrored.heic
//   /tmp/mrh 6 phone.heic picture.ppm
#include <libheif/heif.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  int width = 64, height = 48;
  std::vector<uint8_t> ppm;
  if (argc == 4) {
    std::FILE* in = std::fopen(argv[3], "rb");
    if (in == nullptr) return 1;
    // The header's numbers, past comment lines.
    auto number = [in]() {
      int c = std::fgetc(in);
      while (c == '#' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        if (c == '#') {
          while (c != '\n' && c != EOF) c = std::fgetc(in);
        }
        c = std::fgetc(in);
      }
      int v = 0;
      for (; c >= '0' && c <= '9'; c = std::fgetc(in)) v = v * 10 + (c - '0');
      return v;  // the one whitespace after the last number is consumed
    };
    if (std::fgetc(in) != 'P' || std::fgetc(in) != '6') return 1;
    width = number();
    height = number();
    if (number() != 255 || width <= 0 || height <= 0) return 1;
    ppm.resize(static_cast<size_t>(width) * height * 3);
    if (std::fread(ppm.data(), 1, ppm.size(), in) != ppm.size()) return 1;
    std::fclose(in);
  }
  heif_image* image = nullptr;
  heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
  int stride = 0;
  uint8_t* p = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool top = y < height / 2, left = x < width / 2;
      const uint8_t red[3] = {220, 30, 30}, green[3] = {30, 200, 40}, blue[3] = {30, 40, 220},
                    white[3] = {250, 250, 250};
      const uint8_t* c = top ? (left ? red : green) : (left ? blue : white);
      for (int i = 0; i < 3; ++i) {
        p[y * stride + x * 3 + i] =
            ppm.empty() ? c[i] : ppm[(static_cast<size_t>(y) * width + x) * 3 + i];
      }
    }
  }
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, argc == 4 ? 85 : 95);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(std::atoi(argv[1]));
  heif_error e = heif_context_encode_image(context, image, encoder, options, nullptr);
  if (e.code == heif_error_Ok) e = heif_context_write_to_file(context, argv[2]);
  if (e.code != heif_error_Ok) std::fprintf(stderr, "%s\n", e.message);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  heif_context_free(context);
  return e.code == heif_error_Ok ? 0 : 1;
}

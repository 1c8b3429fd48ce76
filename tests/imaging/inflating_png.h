// A PNG of one colour that is small on disk and takes long to decode: every run of rows is
// compressed once and its bytes repeated, so a picture of billions of pixels is written in a
// moment. Tests use it for loads that last long enough to watch and to stop.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quenmoor::imaging::testing {

namespace inflating_png_detail {

inline void PutBe32(std::vector<unsigned char>& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                         static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
}

inline void WriteChunk(std::ofstream& file, const char* type, const unsigned char* data,
                       std::size_t size) {
  std::vector<unsigned char> head;
  PutBe32(head, static_cast<std::uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  std::vector<unsigned char> tail;
  PutBe32(tail, static_cast<std::uint32_t>(crc));
  file.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  file.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
}

// Deflates `input` with a full flush: the bytes depend on nothing compressed before.
inline std::vector<unsigned char> Flushed(z_stream& z, std::vector<unsigned char>& input) {
  std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(input.size())) + 64);
  z.next_in = input.data();
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FULL_FLUSH);
  out.resize(out.size() - z.avail_out);
  return out;
}

}  // namespace inflating_png_detail

// Writes an RGB PNG of `width` x `height` in the colour (r, g, b). `height` is rounded down to
// a multiple of the rows compressed at once (a few); returns false when the file cannot be
// written.
inline bool WriteInflatingPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                              unsigned char r, unsigned char g, unsigned char b) {
  using namespace inflating_png_detail;
  const std::size_t rowBytes = 1 + std::size_t{width} * 3;
  // About a megabyte of rows at a time, so that compression reaches its best ratio.
  std::uint32_t rowsPerRun =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, (1u << 20) / rowBytes));
  while (height % rowsPerRun != 0) --rowsPerRun;
  std::vector<unsigned char> run(rowBytes * rowsPerRun);
  for (std::uint32_t y = 0; y < rowsPerRun; ++y) {
    unsigned char* row = run.data() + y * rowBytes;
    row[0] = 0;  // no filter
    for (std::uint32_t x = 0; x < width; ++x) {
      row[1 + x * 3] = r;
      row[2 + x * 3] = g;
      row[3 + x * 3] = b;
    }
  }
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) return false;
  const std::vector<unsigned char> first = Flushed(z, run);   // with the zlib header
  const std::vector<unsigned char> repeat = Flushed(z, run);  // every later run
  deflateEnd(&z);
  const uLong runAdler = adler32(adler32(0, nullptr, 0), run.data(), static_cast<uInt>(run.size()));
  const std::uint32_t runs = height / rowsPerRun;
  uLong adler = runAdler;
  for (std::uint32_t i = 1; i < runs; ++i) {
    adler = adler32_combine(adler, runAdler, static_cast<z_off_t>(run.size()));
  }

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  file.write(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  std::vector<unsigned char> ihdr;
  PutBe32(ihdr, width);
  PutBe32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  WriteChunk(file, "IHDR", ihdr.data(), ihdr.size());

  // IDAT chunks of about a megabyte, each a whole number of runs.
  std::vector<unsigned char> idat(first);
  for (std::uint32_t i = 1; i < runs; ++i) {
    idat.insert(idat.end(), repeat.begin(), repeat.end());
    if (idat.size() >= (1u << 20)) {
      WriteChunk(file, "IDAT", idat.data(), idat.size());
      idat.clear();
    }
  }
  // The last block: empty, fixed codes, final; then the checksum of everything.
  idat.insert(idat.end(), {0x03, 0x00});
  PutBe32(idat, static_cast<std::uint32_t>(adler));
  WriteChunk(file, "IDAT", idat.data(), idat.size());
  WriteChunk(file, "IEND", nullptr, 0);
  return static_cast<bool>(file);
}

}  // namespace quenmoor::imaging::testing

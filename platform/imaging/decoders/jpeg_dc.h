// Large progressive JPEGs at 1/8 or 1/4 scale from their lowest coefficients alone.
//
// libjpeg keeps every coefficient of a progressive file until its last scan (about 2 bytes per
// pixel per component: 600 MB for 100 megapixels at 4:4:4). The DC coefficient of each 8 x 8
// block is that block's mean, which is all a scale of 1/8 needs, so at 1/8 this reader decodes
// only the DC scans (first scans and successive-approximation refinements, interleaved or not,
// with restart intervals), skips the AC scans, and keeps two bytes per block. At 1/4 it decodes
// every scan but keeps only the four lowest terms of a block and which of its terms are non-zero
// (16 bytes a block where libjpeg keeps 128), and draws each block as 2 x 2 pixels.
//
// The file is never trusted: every length and count is checked, a scan cut by the end of the file
// or by a marker fails the load (as a cut file does with libjpeg in this kit), and the number of
// scans is bounded. The picture is announced (Begin) at the first scan, before any of its data is
// read, so a sink that wants only the header stops the reader there.
//
// The parts: jpeg_entropy.h (the bits, Huffman codes, and walks over the data), jpeg_frame.h (the
// markers and tables), jpeg_rows.h (the output rows), and one reader for each kind of file
// (jpeg_progressive.cpp, jpeg_sequential.cpp).
#pragma once

#include "platform/imaging/decoder.h"
#include "platform/imaging/load_control.h"

namespace quenmoor::imaging {

// Delivers rows of ceil(width / 8) x ceil(height / 8) pixels, the colours libjpeg gives at
// scale 1/8 (greyscale, YCbCr, RGB, CMYK and YCCK as libjpeg reads them). Refuses files that are
// not progressive with Huffman coding and 8-bit samples, and sampling factors that are not whole
// ratios of the largest.
DecodeResult DecodeJpegDc(ByteSource& source, RowSink& sink);

// The same at 1/`denom` (8 or 4): ceil(width / denom) x ceil(height / denom) pixels. At 1/4,
// 4:2:0 chroma and the 2 x 2 blocks approximate libjpeg's output at that scale, which uses more
// terms.
DecodeResult DecodeJpegReduced(ByteSource& source, RowSink& sink, unsigned denom);

// Baseline and extended sequential files (Huffman, 8 bits) at 1/8, from the DC terms of every
// block and, for components libjpeg draws 2 x 2 at this scale (4:2:0 chroma), the lowest odd
// terms: libjpeg's output at that scale. Refuses progressive files, layouts other than 1 x 1
// and 4:2:0-like ones, and 16-bit quantisation tables.
// A file of more than a few hundred KiB is read in two halves at once when the source can be
// opened twice (a named file or bytes in memory). `control` may stop the load.
DecodeResult DecodeJpegSequentialDc(ByteSource& source, RowSink& sink,
                                    const LoadControl* control = nullptr);

// The same reader at 1/8 or 1/4 as a decoder of its own (not in the kit's list: the JPEG decoder
// calls it for large progressive files). For tests and fuzzing.
Decoder JpegReducedDecoder(unsigned denom);

}  // namespace quenmoor::imaging

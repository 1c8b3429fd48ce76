// Every decoder of the kit, in the order they are tried by content. One entry per line: each
// format family adds its own line (and its header's include) and leaves the others alone.
#include "platform/imaging/decoder.h"
#include "platform/imaging/decoders/avif_decoder.h"
#include "platform/imaging/decoders/bmp.h"
#include "platform/imaging/decoders/gif_decoder.h"
#include "platform/imaging/decoders/heif_decoder.h"
#include "platform/imaging/decoders/ico.h"
#include "platform/imaging/decoders/jpeg2000_decoder.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "platform/imaging/decoders/jxl_decoder.h"
#include "platform/imaging/decoders/mng_decoder.h"
#include "platform/imaging/decoders/pcx.h"
#include "platform/imaging/decoders/pgx.h"
#include "platform/imaging/decoders/png_decoder.h"
#include "platform/imaging/decoders/pnm.h"
#include "platform/imaging/decoders/ras.h"
#include "platform/imaging/decoders/raw_decoder.h"
#include "platform/imaging/decoders/ska.h"
#include "platform/imaging/decoders/tga.h"
#include "platform/imaging/decoders/tiff_decoder.h"
#include "platform/imaging/decoders/wbmp.h"
#include "platform/imaging/decoders/webp_decoder.h"
#include "platform/imaging/decoders/wmf_decoder.h"

namespace quenmoor::imaging {

std::span<const Decoder> AllDecoders() {
  // Built on first use, so no decoder file depends on another's static initialisation.
  static const Decoder kAll[] = {
      JpegDecoder(),   PngDecoder(), GifDecoder(), TiffDecoder(), Jp2Decoder(),  JpcDecoder(),
      MngDecoder(),    RawDecoder(), WmfDecoder(), HeifDecoder(), AvifDecoder(), WebpDecoder(),
      JpegXlDecoder(), BmpDecoder(), IcoDecoder(), PnmDecoder(),  PgxDecoder(),  RasDecoder(),
      PcxDecoder(),   // one-byte signature: after every format with a real one
      TgaDecoder(),   // no signature
      WbmpDecoder(),  // no signature
      SkaDecoder(),   // claims nothing; fails with its reason
  };
  return kAll;
}

std::vector<const Decoder*> DecodersToTry(std::uint32_t type, std::span<const std::uint8_t> head) {
  const std::span<const Decoder> all = AllDecoders();
  std::vector<const Decoder*> order;
  order.reserve(all.size());
  for (const Decoder& d : all) {
    if (d.type == type) order.push_back(&d);
  }
  for (const Decoder& d : all) {
    if (d.type != type && d.Sniff(head)) order.push_back(&d);
  }
  for (const Decoder& d : all) {
    if (d.type != type && !d.Sniff(head)) order.push_back(&d);
  }
  return order;
}

}  // namespace quenmoor::imaging

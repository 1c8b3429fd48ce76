// Every decoder of the kit, in the order they are tried by content. One entry per line: each
// format family adds its own line (and its header's include) and leaves the others alone.
#include <algorithm>

#include "platform/imaging/decoder.h"
#include "platform/imaging/decoder_module.h"
#include "platform/imaging/decoders/bmp.h"
#include "platform/imaging/decoders/ico.h"
#include "platform/imaging/decoders/jpeg_decoder.h"
#include "platform/imaging/decoders/pcx.h"
#include "platform/imaging/decoders/pgx.h"
#include "platform/imaging/decoders/pnm.h"
#include "platform/imaging/decoders/ras.h"
#include "platform/imaging/decoders/signatures.h"
#include "platform/imaging/decoders/ska.h"
#include "platform/imaging/decoders/tga.h"
#include "platform/imaging/decoders/wbmp.h"
#include "platform/imaging/decoders/wmf_decoder.h"

namespace quenmoor::imaging {

std::span<const Decoder> AllDecoders() {
  // Built on first use, so no decoder file depends on another's static initialisation.
  static const Decoder kAll[] = {
      JpegDecoder(),
      FromModule<kPngModule>(),
      FromModule<kGifModule>(),
      FromModule<kTiffModule>(),
      FromModule<kJp2Module>(),
      FromModule<kJpcModule>(),
      FromModule<kMngModule>(),
      FromModule<kRawModule>(),
      WmfDecoder(),
      FromModule<kHeifModule>(),
      FromModule<kAvifModule>(),
      FromModule<kWebpModule>(),
      FromModule<kJxlModule>(),
      BmpDecoder(),
      IcoDecoder(),
      PnmDecoder(),
      PgxDecoder(),
      RasDecoder(),
      PcxDecoder(),   // one-byte signature: after every format with a real one
      TgaDecoder(),   // no signature
      WbmpDecoder(),  // no signature
      SkaDecoder(),   // claims nothing; fails with its reason
  };
  return kAll;
}

namespace {

// Formats without a signature of their own: their checks only say whether a header is plausible.
bool HasNoSignature(std::uint32_t type) {
  return type == kTypeTga || type == kTypeWbmp || type == kTypeSka;
}

// Whether a file whose extension names `d`'s format may be of that format: its signature matches,
// or (formats without one) no other format claims the file. Most camera raw files are TIFF inside.
bool Admitted(const Decoder& d, std::span<const std::uint8_t> head, std::span<const Decoder> all) {
  if (d.Sniff(head)) return true;
  if (d.type == kTypeRaw) return SniffTiff(head);
  // One reader takes both JPEG 2000 forms, whichever the extension names.
  if (d.type == kTypeJp2 || d.type == kTypeJpc) return SniffJp2(head) || SniffJpc(head);
  if (!HasNoSignature(d.type)) return false;
  return std::none_of(all.begin(), all.end(),
                      [&](const Decoder& other) { return &other != &d && other.Sniff(head); });
}

}  // namespace

std::vector<const Decoder*> DecodersToTry(std::uint32_t type, std::span<const std::uint8_t> head) {
  // Only decoders the content or the extension points to are started (and their modules loaded):
  // a damaged file is judged by its own format alone.
  const std::span<const Decoder> all = AllDecoders();
  std::vector<const Decoder*> order;
  for (const Decoder& d : all) {
    if (d.type == type && Admitted(d, head, all)) order.push_back(&d);
  }
  for (const Decoder& d : all) {
    if (d.type != type && d.Sniff(head)) order.push_back(&d);
  }
  return order;
}

}  // namespace quenmoor::imaging

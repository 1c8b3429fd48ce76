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

namespace {

// The decoders whose libraries load on first use: the module (quenmoor-<family>.so, made by
// quenmoor_decoder_module in CMakeLists.txt), the type, the name and the signature check.
constexpr ModuleDecoder kPng{"png", kTypePng, "png", SniffPng};
constexpr ModuleDecoder kGif{"gif", kTypeGif, "gif", SniffGif};
constexpr ModuleDecoder kTiff{"tiff", kTypeTiff, "tiff", SniffTiff};
constexpr ModuleDecoder kJp2{"jpeg2000", kTypeJp2, "JPEG 2000 file", SniffJp2};
constexpr ModuleDecoder kJpc{"jpeg2000", kTypeJpc, "JPEG 2000 code stream", SniffJpc};
constexpr ModuleDecoder kMng{"mng", kTypeMng, "MNG/JNG", SniffMng};
constexpr ModuleDecoder kRaw{"raw", kTypeRaw, "camera raw", SniffRaw};
constexpr ModuleDecoder kHeif{"heif", kTypeHeif, "heif", SniffHeif};
constexpr ModuleDecoder kAvif{"avif", kTypeAvif, "avif", SniffAvif};
constexpr ModuleDecoder kWebp{"webp", kTypeWebp, "webp", SniffWebp};
constexpr ModuleDecoder kJxl{"jxl", kTypeJxl, "jxl", SniffJxl};

constexpr const ModuleDecoder* kModuleDecoders[] = {&kPng, &kGif,  &kTiff, &kJp2,  &kJpc, &kMng,
                                                    &kRaw, &kHeif, &kAvif, &kWebp, &kJxl};

}  // namespace

const char* ModuleFamilyOf(std::uint32_t type) {
  for (const ModuleDecoder* d : kModuleDecoders) {
    if (d->type == type) return d->family;
  }
  return nullptr;
}

std::span<const Decoder> AllDecoders() {
  // Built on first use, so no decoder file depends on another's static initialisation.
  static const Decoder kAll[] = {
      JpegDecoder(),      FromModule<kPng>(),  FromModule<kGif>(),  FromModule<kTiff>(),
      FromModule<kJp2>(), FromModule<kJpc>(),  FromModule<kMng>(),  FromModule<kRaw>(),
      WmfDecoder(),       FromModule<kHeif>(), FromModule<kAvif>(), FromModule<kWebp>(),
      FromModule<kJxl>(), BmpDecoder(),        IcoDecoder(),        PnmDecoder(),
      PgxDecoder(),       RasDecoder(),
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

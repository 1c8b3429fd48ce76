// What a decoder module's entry (modules/<family>.cpp) is made of: the table that the kit asks
// the module for (decoder_module.h), over the decoders the family's sources make.
#pragma once

#include <span>
#include <string>

#include "platform/imaging/byte_source.h"
#include "platform/imaging/decoder_module.h"
#include "platform/imaging/decoders/signatures.h"

#ifndef QUENMOOR_MODULE_INTERFACE
#error "a decoder module is built with the kit's interface build (QUENMOOR_MODULE_INTERFACE)"
#endif

// Makes the entry visible to dlsym, whatever visibility the module is built with.
#define QUENMOOR_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace quenmoor::imaging {

// Runs the one of `decoders` of `type`. No exception leaves it: it would cross from the module's
// C++ runtime into the program's.
inline DecodeResult DecodeWithOneOf(std::span<const Decoder> decoders, ImageTypeId type,
                                    ByteSource& source, RowSink& sink,
                                    const DecodeOptions& options) {
  for (const Decoder& d : decoders) {
    if (d.type != type) continue;
    try {
      return GuardAllocation([&] { return d.Decode(source, sink, options); });
    } catch (...) {
      return DecodeFail("the decoder failed");
    }
  }
  return DecodeFail(std::string("the ") + ModuleFamilyOf(decoders.front().type) +
                    " decoder module has no decoder of this type");
}

// The table of the module whose decoders `Factories` make.
template <Decoder (*... Factories)()>
const ModuleTable* ModuleTableOf() {
  static const ModuleTable table{
      QUENMOOR_MODULE_INTERFACE,
      [](ImageTypeId type, ByteSource& source, RowSink& sink, const DecodeOptions& options) {
        static const Decoder decoders[] = {Factories()...};
        return DecodeWithOneOf(decoders, type, source, sink, options);
      }};
  return &table;
}

}  // namespace quenmoor::imaging

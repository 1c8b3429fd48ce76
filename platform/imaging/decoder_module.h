// Decoders whose codec libraries are loaded on first use. Each format family with a codec library
// but JPEG (libpng with zlib, giflib, libtiff, LibRaw, OpenJPEG, libmng, libheif, libavif,
// libwebp, libjxl) is built into a small module, quenmoor-<family>.so, linked against its
// library; the kit keeps only the family's signature checks (decoders/signatures.h) and loads
// the module when a file of that family is first decoded, so a process that reads a JPEG, or no
// picture at all, maps none of those libraries. Files are decoded in confined decoder processes
// (confined.h): a family's process loads its module before it confines itself, and no process
// loads one after.
//
// Modules are looked up next to the executable, then where install() puts them relative to the
// installed programs, then (for the build tree's tests) in the build tree. A missing or broken
// module fails the decode with a plain reason; it is tried once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/imaging/decoder.h"

namespace quenmoor::imaging {

// What a module hands the kit: the build of the kit's interface it was made with (a module of
// another build is refused, not called), and its decode. The decode runs the module's decoder
// of `type`; no exception leaves it (a failure of memory or of the library fails the decode), so
// none crosses between the module's C++ runtime and the program's.
struct ModuleTable {
  const char* interface;
  DecodeResult (*Decode)(ImageTypeId type, ByteSource& source, RowSink& sink,
                         const DecodeOptions& options);
};

// The function every module exports.
using ModuleEntry = const ModuleTable* (*)();
inline constexpr char kModuleEntry[] = "quenmoor_decoder_module";

// One decoder that lives in a module: the module's family name and the decoder's type, name
// and signature check (each written once, in decoders/signatures.h).
struct ModuleDecoder {
  const char* family;
  ImageTypeId type;
  const char* name;
  bool (*Sniff)(std::span<const std::uint8_t> head);

  // The decoder itself, decoding with the family's `decode`: what the module runs, and what tests
  // that link the family call.
  constexpr Decoder With(DecodeResult (*decode)(ByteSource&, RowSink&,
                                                const DecodeOptions&)) const {
    return {type, name, Sniff, decode};
  }
};

// Decodes with the decoder of `decoder.type` in the family's module, loading the module first
// when this process has not yet.
DecodeResult DecodeInModule(const ModuleDecoder& decoder, ByteSource& source, RowSink& sink,
                            const DecodeOptions& options);

// The kit's Decoder for one module decoder: the signature check runs in the kit, the decode in
// the module.
template <const ModuleDecoder& D>
Decoder FromModule() {
  return {D.type, D.name, D.Sniff,
          [](ByteSource& source, RowSink& sink, const DecodeOptions& options) {
            return DecodeInModule(D, source, sink, options);
          }};
}

// Loads quenmoor-<family>.so on first use and returns the table its `entry` function hands back,
// a struct whose first member is the interface's build (const char*), as ModuleTable's is. Null,
// with `problem` set, when the module is missing, broken or of another build.
const void* LoadModuleTable(const char* family, const char* entry, std::string& problem);

// Whether this process has loaded the family's module (for tests and diagnostics).
bool ModuleLoaded(const char* family);

// Loads the family's module now; false (with the reason in `problem`) when it cannot be. A
// decoder process loads its family's module before it confines itself.
bool PreloadModule(const char* family, std::string& problem);
// From now on no module is loaded: a decode that needs one not yet loaded fails. A confined
// decoder process could not open the file anyway.
void ForbidModuleLoading();

// The path of the kit's file `name` (a module, the decoder program) in the first folder modules
// are looked up in that has it; empty when none has it, with those folders in `looked`.
std::string FindKitFile(const std::string& name, std::string* looked = nullptr);

}  // namespace quenmoor::imaging

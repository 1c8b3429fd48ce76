/*
 * Runs header-only decodes along the paths a full load takes, either in this process or in a
 * confined process. Each path turns its DecodeAnswer into a ProbeResult.
 */
#include "platform/imaging/probe.h"

#include "platform/imaging/confined.h"
#include "platform/imaging/decode_job.h"

namespace quenmoor::imaging {

namespace {

ProbeResult FromAnswer(const DecodeAnswer& answer) {
  ProbeResult result;
  result.ok = answer.ok;
  result.reason = answer.reason;
  // On failure only ok and reason are copied. The other fields keep their defaults, such as
  // orientation 1 and bitDepth 8.
  if (answer.ok) {
    result.width = answer.width;
    result.height = answer.height;
    result.orientation = answer.orientation;
    result.xDpi = answer.xDpi;
    result.yDpi = answer.yDpi;
    result.colourProfile = answer.colourProfile;
    result.bitDepth = answer.bitDepth;
    result.type = answer.type;
  }
  return result;
}

DecodeJob HeaderJob(std::uint32_t type) {
  DecodeJob job;
  job.type = type;
  job.headerOnly = true;
  return job;
}

}  // namespace

ProbeResult ProbeSource(ByteSource& source, std::uint32_t type) {
  return FromAnswer(DecodeHere(source, HeaderJob(type)));
}

ProbeResult ProbeFile(const std::string& path, std::uint32_t type) {
  return FromAnswer(DecodeFileConfined(path, HeaderJob(type)));
}

}  // namespace quenmoor::imaging

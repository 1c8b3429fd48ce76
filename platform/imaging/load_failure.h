// Why a picture was not loaded, in plain words. The window's tooltip and clipboard and
// quenmoor-info's output say the same thing, so both take their words from here.
#pragma once

#include <string>

namespace quenmoor::imaging {

// A name of fewer than five characters cannot carry a picture's type.
inline constexpr char kShortNameReason[] = "the name is shorter than five characters";

inline constexpr char kFolderReason[] = "it is a folder";

// A name whose extension names no picture type: kFolderReason for a folder.
std::string RefusedNameReason(const std::string& path);

// A load that failed: what the file system says about `path` first (missing, unreadable, a
// folder, empty), then what the decoder found (CxImage::LastError()).
std::string LoadFailureReason(const std::string& path, const std::string& decoderReason);

}  // namespace quenmoor::imaging

// Owners of what lcms2 makes: contexts, profiles, transforms and tone curves.
#pragma once

#include <lcms2.h>

#include <type_traits>

#include "platform/owners/owner.h"

namespace quenmoor {

namespace owners_detail {
inline void CloseProfile(void* profile) {
  cmsCloseProfile(profile);
}
}  // namespace owners_detail

using LcmsContext = Owner<std::remove_pointer_t<cmsContext>, cmsDeleteContext>;
// Profiles and transforms are untyped handles (cmsHPROFILE, cmsHTRANSFORM).
using LcmsProfile = Owner<void, owners_detail::CloseProfile>;
using LcmsTransform = Owner<void, cmsDeleteTransform>;
using LcmsCurve = Owner<cmsToneCurve, cmsFreeToneCurve>;

}  // namespace quenmoor

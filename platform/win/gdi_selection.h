// A GDI object selected into a DC for one scope: the DC gets its previous object back at the
// end, however the scope is left.
#pragma once

#include "platform/win/gdi.h"

namespace quenmoor::win {

class SelectionGuard {
 public:
  // A null object selects nothing and restores nothing.
  SelectionGuard(HDC dc, HGDIOBJ object) noexcept
      : dc_(dc), previous_(object != nullptr ? SelectObject(dc, object) : nullptr) {}
  SelectionGuard(const SelectionGuard&) = delete;
  SelectionGuard& operator=(const SelectionGuard&) = delete;
  ~SelectionGuard() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }

  // Selects another object of the same kind; the end of the scope still restores the object
  // that was there first.
  void Select(HGDIOBJ object) noexcept {
    HGDIOBJ replaced = SelectObject(dc_, object);
    if (previous_ == nullptr) previous_ = replaced;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace quenmoor::win

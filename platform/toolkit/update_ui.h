// CUpdateUI: the state of menu items and child controls kept in step by an update map. The
// program registers its dialog as a container and lists nothing in the map.
#pragma once

#include <vector>

#include "platform/win/win.h"

namespace quenmoor::toolkit {

template <class T>
class CUpdateUI {
 public:
  BOOL UIAddChildWindowContainer(HWND hWnd) {
    if (hWnd == nullptr) return FALSE;
    containers_.push_back(hWnd);
    return TRUE;
  }
  const std::vector<HWND>& UIChildWindowContainers() const { return containers_; }

 private:
  std::vector<HWND> containers_;
};

}  // namespace quenmoor::toolkit

// The update map of a class: only its end entry, as the program keeps no control state here.
#define BEGIN_UPDATE_UI_MAP(theClass)
#define END_UPDATE_UI_MAP()

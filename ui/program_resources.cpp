/*
 * Registers the program's embedded resources with the window system once: its pictures, a single
 * icon and the dialog templates. PNG entries are registered as they are read. Among the ICON
 * entries, only the one with the highest variant is kept and registered after the loop. The main
 * dialog's static description is copied field by field into a DialogTemplate, and then the
 * print-sizes dialog adds its own.
 */
#include "ui/program_resources.h"

#include <string>
#include <vector>

#include "platform/win/win.h"
#include "res/main_dialog.h"
#include "res/resources.h"
#include "ui/printsizesdlg.h"

namespace quenmoor::ui {

using namespace quenmoor::win;

void RegisterProgramResources() {
  static bool done = false;
  // Later calls return at once, so templates and resources are never registered twice.
  if (done) return;
  done = true;

  const res::EmbeddedResource* icon = nullptr;
  for (const res::EmbeddedResource& r : res::EmbeddedResources()) {
    std::vector<unsigned char> bytes(r.data, r.data + r.size);
    if (std::wstring(r.type) == L"PNG") {
      // Variant 2 is filed under kDensePngType and every other variant under "PNG", with the same
      // id.
      RegisterResource(r.variant == 2 ? kDensePngType : L"PNG",
                       MAKEINTRESOURCEW(static_cast<WORD>(r.id)), std::move(bytes));
    } else if (std::wstring(r.type) == L"ICON" && (icon == nullptr || r.variant > icon->variant)) {
      icon = &r;  // the largest size scales down best for every icon size asked
    }
  }
  if (icon != nullptr) {
    RegisterResource(RT_GROUP_ICON, MAKEINTRESOURCEW(static_cast<WORD>(icon->id)),
                     std::vector<unsigned char>(icon->data, icon->data + icon->size));
  }

  const res::DialogResource& source = res::kMainDialog;
  DialogTemplate dialog;
  dialog.style = source.style;
  dialog.exStyle = source.exStyle;
  dialog.x = source.x;
  dialog.y = source.y;
  dialog.cx = source.cx;
  dialog.cy = source.cy;
  dialog.caption = source.caption;
  dialog.pointSize = source.pointSize;
  dialog.faceName = source.faceName;
  // Only the first controlCount entries of controls are read.
  for (int i = 0; i < source.controlCount; ++i) {
    const res::DialogControl& c = source.controls[i];
    DialogItemTemplate item;
    item.className = c.className;
    item.id = c.id;
    item.text = c.text;
    item.style = c.style;
    item.exStyle = c.exStyle;
    item.x = c.x;
    item.y = c.y;
    item.cx = c.cx;
    item.cy = c.cy;
    dialog.items.push_back(std::move(item));
  }
  RegisterDialogTemplate(static_cast<WORD>(res::kMainDialogId), std::move(dialog));
  // Both dialog templates are registered here, so they exist before either dialog is made.
  CPrintSizesDlg::RegisterTemplate();
}

}  // namespace quenmoor::ui

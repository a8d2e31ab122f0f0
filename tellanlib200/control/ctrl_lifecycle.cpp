// Start-up, shutdown, restart and versions, and the control's About box and property page.
#include "tellanlib200/control/tellanlib200_ctrl.h"
#include "tellanlib200/control/ui_texts.h"

namespace tellan {

int16_t CTellanLib200Ctrl::StartTellanLib() {
  if (started_) return 1;
  // The process has one library; while another control runs it this one may not touch it.
  if (library_.owner != nullptr) return 1;
  environment_.ui->SetCursor(CursorShape::Wait);
  if (cardType_ == ctTPISA) {
    environment_.ui->MessageBox(ui_texts::kIsaText, ui_texts::kIsaCaption);
    environment_.ui->SetCursor(CursorShape::Arrow);
    return 2;
  }
  environment_.ui->SetCursor(CursorShape::Arrow);
  return 3;
}

int16_t CTellanLib200Ctrl::ShutdownTellanLib() {
  if (!started_) return 1;
  started_ = false;
  library_.owner = nullptr;
  return 99;
}

void CTellanLib200Ctrl::GetVersion() {}

int16_t CTellanLib200Ctrl::RestartCard(int16_t port) {
  (void)port;
  return 1;
}

void CTellanLib200Ctrl::AboutBox() {
  environment_.ui->ShowAboutBox(DialogContent{
      ui_texts::kAboutCaption,
      {ui_texts::kAboutTitle, ui_texts::kAboutSecondLine, ui_texts::kAboutVersion},
      ui_texts::kAboutButton});
}

void CTellanLib200Ctrl::ShowPropertyPage() {
  environment_.ui->ShowPropertyPage(
      DialogContent{ui_texts::kPropPageCaption, {ui_texts::kPropPageText}, ""});
}

}  // namespace tellan

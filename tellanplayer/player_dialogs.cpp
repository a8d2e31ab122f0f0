/*
 * Asks the player's questions through Qt's modal file dialogs and message boxes. Each question
 * runs its own dialog and returns once the user has answered, so nothing is kept between calls.
 * MakeDesktopDialogs() hands the implementation out behind the interface, and the caller owns it.
 */
#include "tellanplayer/player_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tellan::player {

namespace {

class DesktopDialogs final : public PlayerDialogs {
 public:
  QString AskOpenFile(QWidget* parent, const QString& folder, const QString& file,
                      const QString& filter) override {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!file.isEmpty()) dialog.selectFile(file);
    // Cancelling gives an empty string, which callers take as "no file"; the second test keeps
    // constFirst() from reading an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  QString AskSaveFile(QWidget* parent, const QString& folder, const QString& filter) override {
    // Qt's save dialog asks before replacing an existing file and can be resized.
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  void ShowMessage(QWidget* parent, MessageIcon icon, const QString& caption,
                   const QString& text) override {
    QMessageBox box(icon == MessageIcon::kError ? QMessageBox::Critical : QMessageBox::Warning,
                    caption, text, QMessageBox::Ok, parent);
    box.exec();
  }

  bool AskYesNo(QWidget* parent, const QString& caption, const QString& question) override {
    // No is the default button, so pressing Enter straight away answers false.
    return QMessageBox::question(parent, caption, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }
};

}  // namespace

std::unique_ptr<PlayerDialogs> MakeDesktopDialogs() { return std::make_unique<DesktopDialogs>(); }

}  // namespace tellan::player

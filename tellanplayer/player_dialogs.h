#pragma once
// PlayerDialogs: the modal questions and messages of the player. The desktop ones are Qt's file
// dialogs and message boxes; tests give scripted answers instead.
#include <QString>
#include <memory>

class QWidget;

namespace tellan::player {

enum class MessageIcon { kWarning, kError };

class PlayerDialogs {
 public:
  virtual ~PlayerDialogs() = default;
  // The file to open, or empty when the user cancels. `folder` is where the dialog starts and
  // `file` the name it proposes (either may be empty).
  virtual QString AskOpenFile(QWidget* parent, const QString& folder, const QString& file,
                              const QString& filter) = 0;
  // The name to save under, or empty when the user cancels; an existing file is confirmed.
  virtual QString AskSaveFile(QWidget* parent, const QString& folder, const QString& filter) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(QWidget* parent, MessageIcon icon, const QString& caption,
                           const QString& text) = 0;
  // A Yes / No question; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& question) = 0;
};

std::unique_ptr<PlayerDialogs> MakeDesktopDialogs();

}  // namespace tellan::player

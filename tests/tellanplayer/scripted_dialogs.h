#pragma once
// Dialogs that answer from a script and write down what they were asked, shared between the test
// and the window that owns the dialogs.
#include <QString>
#include <memory>
#include <vector>

#include "tellanplayer/player_dialogs.h"

namespace tellan::player::test {

struct DialogScript {
  // Answers.
  QString openAnswer;
  QString saveAnswer;
  bool yes = true;
  // What was asked.
  struct Message {
    MessageIcon icon;
    QString caption;
    QString text;
  };
  std::vector<Message> messages;
  std::vector<QString> questions;
  QString openFolder;
  QString openFile;
  QString saveFolder;
  int opens = 0;
  int saves = 0;
};

class ScriptedDialogs final : public PlayerDialogs {
 public:
  explicit ScriptedDialogs(std::shared_ptr<DialogScript> script) : script_(std::move(script)) {}

  QString AskOpenFile(QWidget*, const QString& folder, const QString& file,
                      const QString&) override {
    ++script_->opens;
    script_->openFolder = folder;
    script_->openFile = file;
    return script_->openAnswer;
  }
  QString AskSaveFile(QWidget*, const QString& folder, const QString&) override {
    ++script_->saves;
    script_->saveFolder = folder;
    return script_->saveAnswer;
  }
  void ShowMessage(QWidget*, MessageIcon icon, const QString& caption,
                   const QString& text) override {
    script_->messages.push_back({icon, caption, text});
  }
  bool AskYesNo(QWidget*, const QString&, const QString& question) override {
    script_->questions.push_back(question);
    return script_->yes;
  }

 private:
  std::shared_ptr<DialogScript> script_;
};

}  // namespace tellan::player::test

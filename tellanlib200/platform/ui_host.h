#pragma once
// What the library asks of the program that hosts it on screen: message boxes, the cursor, the
// About box and the property page. A desktop program gives its own (the player gives a Qt one);
// HeadlessUiHost writes a message box's caption and text to standard error and ignores the rest.
#include <string>
#include <vector>

namespace tellan {

enum class CursorShape { kArrow, kWait };

// A dialog as the library describes it: a caption and its lines of text, top to bottom.
struct DialogContent {
  std::string caption;
  std::vector<std::string> lines;
  std::string button;  // empty: no button
};

class UiHost {
 public:
  virtual ~UiHost() = default;
  // A modal message box with an OK button.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
  virtual void SetCursor(CursorShape shape) = 0;
  virtual void ShowAboutBox(const DialogContent& about) = 0;
  virtual void ShowPropertyPage(const DialogContent& page) = 0;
};

class HeadlessUiHost : public UiHost {
 public:
  void MessageBox(const std::string& text, const std::string& caption) override;
  void SetCursor(CursorShape) override {}
  void ShowAboutBox(const DialogContent& about) override;
  void ShowPropertyPage(const DialogContent&) override {}
};

}  // namespace tellan

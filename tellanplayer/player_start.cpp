/*
 * Builds the player in a fixed order: the single-instance lock, the converter, then the window,
 * which takes over the converter and the dialogs. A refused lock or a control that cannot be
 * created shows a message and returns a PlayerStart without a window, which tells the caller to
 * end.
 */
#include "tellanplayer/player_start.h"

#include "tellanlib200/automation/automation_error.h"
#include "tellanplayer/converter.h"
#include "tellanplayer/player_texts.h"

namespace tellan::player {

PlayerStart StartPlayer(std::unique_ptr<PlayerDialogs> dialogs, const StartOptions& options) {
  PlayerStart start;
  const QString lockFile =
      options.lockFile.isEmpty() ? SingleInstance::DefaultLockFile() : options.lockFile;
  start.instance = SingleInstance::Acquire(lockFile);
  if (!start.instance) {
    dialogs->ShowMessage(nullptr, MessageIcon::kError, QString::fromUtf8(texts::kWarningCaption),
                         QString::fromUtf8(texts::kAlreadyRunning));
    return start;
  }

  std::unique_ptr<Converter> converter;
  try {
    converter =
        ControlConverter::Create(options.registry ? *options.registry : Registry::Default());
  } catch (const AutomationError& error) {
    // Only a missing registration has a text of its own; other errors put the error's description
    // in place of %1.
    const QString text = error.code() == REGDB_E_CLASSNOTREG
                             ? QString::fromUtf8(texts::kControlNotRegistered)
                             : QString::fromUtf8(texts::kControlNotCreated)
                                   .arg(QString::fromStdString(error.description()));
    dialogs->ShowMessage(nullptr, MessageIcon::kError, QString::fromUtf8(texts::kErrorCaption),
                         text);
    // Gives the lock back before returning, so a new start is not refused while the caller still
    // holds this result.
    start.instance.reset();
    return start;
  }

  PlayerWindowParts parts;
  parts.converter = std::move(converter);
  // Moved only here, as the failure messages above still need the dialogs.
  parts.dialogs = std::move(dialogs);
  parts.audioDevice = options.audioDevice;
  if (!options.arguments.isEmpty()) parts.fileArgument = options.arguments.constFirst();
  start.window = std::make_unique<PlayerWindow>(std::move(parts));
  return start;
}

}  // namespace tellan::player

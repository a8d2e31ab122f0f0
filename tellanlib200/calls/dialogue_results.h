#pragma once
// The results of the menu and prompt methods, where they differ from the common ones (0 done,
// 3 library not started or port outside 1..PortsCount; control/control_results.h).
#include <cstdint>

namespace tellan::calls {

// MenuErrorSettings
inline constexpr std::int16_t kMenuSettingsStored = 0;
inline constexpr std::int16_t kMenuRetriesBelowOne = 1;
// MenuStart
inline constexpr std::int16_t kMenuStarted = 0;
inline constexpr std::int16_t kMenuNoValidDigit = 1;
inline constexpr std::int16_t kMenuNegativeTimeOut = 2;
inline constexpr std::int16_t kMenuMessageFailed = 4;  // the message could not be played
inline constexpr std::int16_t kMenuListEmpty = 5;      // the message "@" and an empty play list
// PromptSettings, PromptStart
inline constexpr std::int16_t kPromptSettingsStored = 0;
inline constexpr std::int16_t kPromptStarted = 0;
inline constexpr std::int16_t kPromptNegativeTimeOut = 2;
inline constexpr std::int16_t kPromptMessageFailed = 4;  // the message could not be played

}  // namespace tellan::calls

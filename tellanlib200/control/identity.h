#pragma once
// Who the control is to the registry and to automation clients. These values never change:
// applications and the player create the control through them.
#include <cstdint>

namespace tellan::identity {

inline constexpr const char* kControlClassId = "{7C703783-35CE-406F-8069-A756E6F01A45}";
inline constexpr const char* kControlProgId = "TELLANLIB200.TellanLib200Ctrl.1";
inline constexpr const char* kControlCoclass = "TellanLib200";
inline constexpr const char* kControlDocumentation = "TellanLib200 Control";
inline constexpr const char* kUserTypeName = "TellanLib200 Control";

inline constexpr const char* kTypeLibId = "{21A5B35D-EC0E-4234-B0F2-77441CF0E39D}";
inline constexpr const char* kTypeLibName = "TELLANLIB200Lib";
inline constexpr uint16_t kTypeLibMajor = 2;
inline constexpr uint16_t kTypeLibMinor = 8;
inline constexpr uint32_t kTypeLibLocale = 0x409;
inline constexpr const char* kTypeLibHelpString = "Quarvelle TellanLib200 ActiveX";

inline constexpr const char* kDispatchInterfaceId = "{68AE52A0-A22E-408D-9F17-A6D61278A4A8}";
inline constexpr const char* kDispatchInterfaceName = "_DTellanLib200";
inline constexpr const char* kDispatchInterfaceDoc = "Dispatch interface for TellanLib200 Control";
inline constexpr const char* kEventInterfaceId = "{0E945707-44EF-42A7-A1AA-4A7570885F2A}";
inline constexpr const char* kEventInterfaceName = "_DTellanLib200Events";
inline constexpr const char* kEventInterfaceDoc = "Event interface for TellanLib200 Control";

// Set client site first, invisible at run time, activate when visible, inside-out, cannot link
// inside, recompose on resize.
inline constexpr uint32_t kMiscStatus = 0x20591;
inline constexpr const char* kThreadingModel = "Apartment";
inline constexpr bool kInsertable = true;
inline constexpr int kToolboxBitmap = 1;

inline constexpr const char* kPropPageClassId = "{2381A123-2144-4ACA-A351-925C7AD16B75}";
inline constexpr const char* kPropPageProgId = "TELLANLIB200.TellanLib200PropPage.1";
inline constexpr const char* kPropPageName = "TellanLib200 Property Page";

// Persistence version, exchanged before the properties.
inline constexpr uint16_t kPersistMajor = 2;
inline constexpr uint16_t kPersistMinor = 8;

}  // namespace tellan::identity

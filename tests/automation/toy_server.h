#pragma once
// What the tests know of the toy in-process server (toy_server.cpp, built as a loadable module).
namespace tellan::testing {

inline constexpr const char* kToyCounterClsid = "{5E0A2C41-7B3D-4F19-8E26-93A1C4D5B6E7}";
inline constexpr const char* kToyCounterProgId = "TellanToy.Counter.1";
inline constexpr const char* kToyPageClsid = "{5E0A2C41-7B3D-4F19-8E26-93A1C4D5B6E8}";
inline constexpr const char* kToyPageProgId = "TellanToy.CounterPage.1";
inline constexpr const char* kToyTypeLib = "{5E0A2C41-7B3D-4F19-8E26-93A1C4D5B6E9}";

// Counter: Add(long) -> long (fires OnChanged(long total), DISPID 1), Name (BSTR, read/write),
// Total (long, read-only), Fail() (throws numbered error 1004 "Out of Memory").

}  // namespace tellan::testing

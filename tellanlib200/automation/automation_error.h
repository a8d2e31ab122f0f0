#pragma once
// AutomationError: the exception a member of an automation object throws to fail a call with an
// error code and a description (what the control framework's ThrowError does).
//
// The dispatch table catches it and turns it into an exception result (DISP_E_EXCEPTION with
// this code and text in the ExcepInfo); a direct C++ caller of the typed member sees the
// exception itself. Two forms, as the platform's EXCEPINFO has two fields for the code:
//   AutomationError(CTL_E_SETNOTSUPPORTED, "...")   an HRESULT (scode)
//   AutomationError::Numbered(1004, "Out of Memory") a bare error number (wCode); clients see it
//                                                   as ControlErrorCode(1004) = 0x800A03EC.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tellanlib200/automation/hresult.h"

namespace tellan {

class AutomationError : public std::runtime_error {
 public:
  AutomationError(HRESULT scode, std::string description)
      : std::runtime_error(description), scode_(scode), description_(std::move(description)) {}

  static AutomationError Numbered(std::uint16_t wCode, std::string description) {
    AutomationError error(ControlErrorCode(wCode), std::move(description));
    error.wCode_ = wCode;
    return error;
  }

  // The code a client sees: the scode, or ControlErrorCode(wCode) for a numbered error.
  HRESULT code() const { return scode_; }
  // The bare error number of a numbered error; 0 otherwise.
  std::uint16_t wCode() const { return wCode_; }
  const std::string& description() const { return description_; }

 private:
  HRESULT scode_;
  std::uint16_t wCode_ = 0;
  std::string description_;
};

}  // namespace tellan

/*
 * Maps a VARTYPE to its ODL name by exact match, so a combination without its own case, such as
 * VT_ARRAY | VT_R8, comes back as "?".
 */
#include "tellanlib200/automation/automation_types.h"

namespace tellan {

std::string_view TypeName(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_R8: return "double";
    case VT_BSTR: return "BSTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_VARIANT | VT_BYREF: return "VARIANT*";
    case VT_VOID: return "void";
    case VT_ARRAY | VT_I2: return "SAFEARRAY(short)";
    default: return "?";
  }
}

}  // namespace tellan

/*
 * Turns a result code into text for messages: the hex value, followed by the symbolic name when
 * the table has one.
 */
#include "tellanlib200/automation/hresult.h"

#include <cstdio>

namespace tellan {
namespace {

// The name points to a string literal, so the table can be constexpr and nothing has to be freed.
struct NamedCode {
  HRESULT code;
  const char* name;
};

// One table of names; only FormatHResult reads it.
constexpr NamedCode kNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_FAIL, "E_FAIL"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB"},
    {REGDB_E_WRITEREGDB, "REGDB_E_WRITEREGDB"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"},
    {SELFREG_E_TYPELIB, "SELFREG_E_TYPELIB"},
    {SELFREG_E_CLASS, "SELFREG_E_CLASS"},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL"},
    {CTL_E_ILLEGALFUNCTIONCALL, "CTL_E_ILLEGALFUNCTIONCALL"},
    {CTL_E_SETNOTSUPPORTED, "CTL_E_SETNOTSUPPORTED"},
};

}  // namespace

// Scans the table in order and returns at the first match, so of two entries with equal codes the
// later would never be shown. A code that is not listed gives the hex value alone.
std::string FormatHResult(HRESULT hr) {
  char text[16];
  // Made unsigned because %X expects that type: E_FAIL, held as -2147467259, prints as 0x80004005.
  // The ten characters and the null fit in the buffer.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  for (const NamedCode& named : kNames) {
    if (named.code == hr) return std::string(text) + " (" + named.name + ")";
  }
  return text;
}

}  // namespace tellan

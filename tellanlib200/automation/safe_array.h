#pragma once
// SafeArray: an automation array of 16-bit integers (what a VARIANT of type VT_ARRAY | VT_I2
// holds).
//
// Like the platform's SAFEARRAY it has any number of dimensions, each with an element count and
// a lower bound, and stores its elements with the FIRST index varying fastest. Dimensions are
// numbered from 1 in the accessors, as SafeArrayGetLBound / SafeArrayGetUBound number them.
// Every access is checked: an index outside the bounds gives DISP_E_BADINDEX, never a read or a
// write outside the elements.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tellanlib200/automation/hresult.h"

namespace tellan {

struct SafeArrayBound {
  std::uint32_t elements = 0;
  std::int32_t lowerBound = 0;
  friend bool operator==(const SafeArrayBound&, const SafeArrayBound&) = default;
};

class SafeArray {
 public:
  // The largest number of elements an array may hold (a little over 256 MiB of samples).
  static constexpr std::size_t kMaxElements = std::size_t{1} << 27;

  // No dimensions and no elements.
  SafeArray() = default;
  // An array with these dimensions (first dimension first), every element 0. Throws
  // AutomationError: E_INVALIDARG when an upper bound would not fit 32 bits, E_OUTOFMEMORY when
  // the array would exceed kMaxElements.
  explicit SafeArray(std::vector<SafeArrayBound> bounds);
  // A one-dimensional array holding `values`, its first index `lowerBound`.
  static SafeArray Vector(std::vector<std::int16_t> values, std::int32_t lowerBound = 0);

  std::uint32_t Dims() const { return static_cast<std::uint32_t>(bounds_.size()); }
  const std::vector<SafeArrayBound>& Bounds() const { return bounds_; }
  // Bounds of dimension `dim` (1..Dims()); DISP_E_BADINDEX for any other dimension.
  HRESULT GetLBound(std::uint32_t dim, std::int32_t& lower) const;
  HRESULT GetUBound(std::uint32_t dim, std::int32_t& upper) const;

  // One index per dimension, first dimension first. DISP_E_BADINDEX for a wrong number of
  // indices or an index outside its dimension's bounds.
  HRESULT GetElement(std::span<const std::int32_t> indices, std::int16_t& value) const;
  HRESULT PutElement(std::span<const std::int32_t> indices, std::int16_t value);

  // All elements in storage order (first index fastest).
  std::size_t Count() const { return data_.size(); }
  std::span<std::int16_t> Data() { return data_; }
  std::span<const std::int16_t> Data() const { return data_; }

  friend bool operator==(const SafeArray&, const SafeArray&) = default;

 private:
  bool Offset(std::span<const std::int32_t> indices, std::size_t& offset) const;

  std::vector<SafeArrayBound> bounds_;
  std::vector<std::int16_t> data_;
};

}  // namespace tellan

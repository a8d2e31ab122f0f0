/*
 * Keeps the elements of an array of any number of dimensions in one flat block and maps a list of
 * indices onto it. The constructor checks the bounds and sizes the block as the product of the
 * dimension sizes. GetElement and PutElement both reach the block through Offset, which depends on
 * that size matching the bounds.
 */
#include "tellanlib200/automation/safe_array.h"

#include <limits>
#include <utility>

#include "tellanlib200/automation/automation_error.h"

namespace tellan {

SafeArray::SafeArray(std::vector<SafeArrayBound> bounds) : bounds_(std::move(bounds)) {
  // Starting from 1 lets the loop multiply up the sizes, while an array without dimensions holds
  // nothing rather than one element.
  std::size_t count = bounds_.empty() ? 0 : 1;
  for (const SafeArrayBound& b : bounds_) {
    // The sum is made in 64 bits: lower bound 2147483647 with 2 elements gives 2147483648, which
    // is refused instead of wrapping negative.
    const std::int64_t upper = std::int64_t{b.lowerBound} + b.elements - 1;
    if (upper > std::numeric_limits<std::int32_t>::max()) {
      throw AutomationError(E_INVALIDARG, "array bound does not fit 32 bits");
    }
    // Checked product: a corrupt or hostile bound list must not wrap around to a small size.
    if (b.elements != 0 && count > kMaxElements / b.elements) {
      throw AutomationError(E_OUTOFMEMORY, "array too large");
    }
    count *= b.elements;
  }
  data_.assign(count, 0);
}

SafeArray SafeArray::Vector(std::vector<std::int16_t> values, std::int32_t lowerBound) {
  // The size must be read before `values` is moved from; the zeroed block made here is then
  // replaced by the caller's elements.
  SafeArray array({{static_cast<std::uint32_t>(values.size()), lowerBound}});
  array.data_ = std::move(values);
  return array;
}

HRESULT SafeArray::GetLBound(std::uint32_t dim, std::int32_t& lower) const {
  if (dim < 1 || dim > Dims()) return DISP_E_BADINDEX;
  lower = bounds_[dim - 1].lowerBound;
  return S_OK;
}

HRESULT SafeArray::GetUBound(std::uint32_t dim, std::int32_t& upper) const {
  if (dim < 1 || dim > Dims()) return DISP_E_BADINDEX;
  const SafeArrayBound& b = bounds_[dim - 1];
  // An empty dimension has an upper bound one below its lower bound, as on the platform.
  upper = static_cast<std::int32_t>(std::int64_t{b.lowerBound} + b.elements - 1);
  return S_OK;
}

// Adds up each zero-based index times the product of the sizes before it: with 3 and 4 elements
// from 0, indices {2, 1} give 2 + 1 * 3 = 5. After a false return `offset` may hold a partial sum.
bool SafeArray::Offset(std::span<const std::int32_t> indices, std::size_t& offset) const {
  if (indices.size() != bounds_.size() || bounds_.empty()) return false;
  std::size_t stride = 1;
  offset = 0;
  for (std::size_t d = 0; d < bounds_.size(); ++d) {
    const std::int64_t i = std::int64_t{indices[d]} - bounds_[d].lowerBound;
    if (i < 0 || i >= std::int64_t{bounds_[d].elements}) return false;
    offset += static_cast<std::size_t>(i) * stride;
    stride *= bounds_[d].elements;
  }
  return true;
}

HRESULT SafeArray::GetElement(std::span<const std::int32_t> indices, std::int16_t& value) const {
  std::size_t offset = 0;
  if (!Offset(indices, offset)) return DISP_E_BADINDEX;
  value = data_[offset];
  return S_OK;
}

HRESULT SafeArray::PutElement(std::span<const std::int32_t> indices, std::int16_t value) {
  std::size_t offset = 0;
  if (!Offset(indices, offset)) return DISP_E_BADINDEX;
  data_[offset] = value;
  return S_OK;
}

}  // namespace tellan

/*
 * Holds a width and height pair with component-wise arithmetic, conversion between element types,
 * and a search for a suitable power-of-two or square size. The operators change or return plain
 * values, and no limits are enforced on either component.
 */
#ifndef VELA_CORE_DIMENSION2D_H
#define VELA_CORE_DIMENSION2D_H

#include "engine/core/velaMath.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace core {

// The declaration is enough here because the constructor below takes the vector by reference; its
// body needs the complete type.
template <class T>
class vector2d;

template <class T>
class dimension2d {
 public:
  dimension2d() : Width(0), Height(0) {}
  dimension2d(const T& width, const T& height) : Width(width), Height(height) {}
  explicit dimension2d(const vector2d<T>& other);

  template <class U>
  explicit dimension2d(const dimension2d<U>& other) : Width(static_cast<T>(other.Width)), Height(static_cast<T>(other.Height)) {}

  // Unlike the explicit converting constructor, this lets a plain assignment change element type.
  // Fractions are cut when T is an integer, so 2.7 becomes 2.
  template <class U>
  dimension2d<T>& operator=(const dimension2d<U>& other) {
    Width = static_cast<T>(other.Width);
    Height = static_cast<T>(other.Height);
    return *this;
  }

  bool operator==(const dimension2d<T>& other) const {
    return core::equals(Width, other.Width) && core::equals(Height, other.Height);
  }
  bool operator!=(const dimension2d<T>& other) const { return !(*this == other); }

  dimension2d<T>& set(const T& width, const T& height) {
    Width = width;
    Height = height;
    return *this;
  }

  dimension2d<T>& operator/=(const T& scale) {
    Width /= scale;
    Height /= scale;
    return *this;
  }
  dimension2d<T> operator/(const T& scale) const { return dimension2d<T>(Width / scale, Height / scale); }
  dimension2d<T>& operator*=(const T& scale) {
    Width *= scale;
    Height *= scale;
    return *this;
  }
  dimension2d<T> operator*(const T& scale) const { return dimension2d<T>(Width * scale, Height * scale); }
  dimension2d<T> operator+(const dimension2d<T>& other) const {
    return dimension2d<T>(Width + other.Width, Height + other.Height);
  }
  dimension2d<T> operator-(const dimension2d<T>& other) const {
    return dimension2d<T>(Width - other.Width, Height - other.Height);
  }

  T getArea() const { return Width * Height; }

  // Nearest power-of-two and/or square size within the limits.
  dimension2d<T> getOptimalSize(bool requirePowerOfTwo = true, bool requireSquare = false, bool larger = true,
                                u32 maxValue = 0) const {
    // Starting from 1 makes a zero side come out as 1 in the power-of-two branch. A size of 100 x
    // 60 becomes 128 x 64, or 64 x 32 when larger is false.
    u32 i = 1;
    u32 j = 1;
    if (requirePowerOfTwo) {
      while (i < static_cast<u32>(Width)) i <<= 1;
      // The loop stops at or above the width, so step back once unless it was hit exactly. The
      // test against 1 keeps the shift from producing 0.
      if (!larger && i != 1 && i != static_cast<u32>(Width)) i >>= 1;
      while (j < static_cast<u32>(Height)) j <<= 1;
      if (!larger && j != 1 && j != static_cast<u32>(Height)) j >>= 1;
    } else {
      i = static_cast<u32>(Width);
      j = static_cast<u32>(Height);
    }
    // The larger side wins when growing and the smaller when shrinking: 128 x 64 becomes 128 x
    // 128, while 64 x 32 becomes 32 x 32.
    if (requireSquare) {
      if ((larger && (i > j)) || (!larger && (i < j)))
        j = i;
      else
        i = j;
    }
    // 0 means no limit. The cap comes last and is used as given, so a power-of-two result needs a
    // power-of-two maxValue.
    if (maxValue > 0 && i > maxValue) i = maxValue;
    if (maxValue > 0 && j > maxValue) j = maxValue;
    return dimension2d<T>(static_cast<T>(i), static_cast<T>(j));
  }

  T Width;
  T Height;
};

typedef dimension2d<f32> dimension2df;
typedef dimension2d<u32> dimension2du;
typedef dimension2d<s32> dimension2di;

}  // namespace core
}  // namespace vela

#endif

#ifndef TRELVO_IKALVAT_H
#define TRELVO_IKALVAT_H

#include <trelvo/Config.h>

namespace trelvo {
namespace kalvat {

/// Exported abstract interface; the library ships no implementation of it.
class TRELVO_API IKalvat {
public:
    virtual ~IKalvat();

protected:
    IKalvat() = default;
    /// Copies (an interface carries no state of its own).
    IKalvat(const IKalvat&) = default;
    /// Copies (an interface carries no state of its own).
    IKalvat& operator=(const IKalvat&) = default;
};

}  // namespace kalvat
}  // namespace trelvo

#endif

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
    IKalvat(const IKalvat&) = default;
    IKalvat& operator=(const IKalvat&) = default;
};

}  // namespace kalvat
}  // namespace trelvo

#endif

#include <trelvo/IDORVObject.h>

namespace trelvo {
namespace stlcompat {

template class Vector<trelvo::ObjectButton>;

}  // namespace stlcompat
}  // namespace trelvo

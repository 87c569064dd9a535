#ifndef TRELVO_IVISUALSEARCHCALLBACK_H
#define TRELVO_IVISUALSEARCHCALLBACK_H

#include <trelvo/Config.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

/// Receiver of visual-search results and state changes; empty default bodies.
class TRELVO_API IVisualSearchCallback {
public:
    IVisualSearchCallback();
    /// Copies (an interface carries no state of its own).
    IVisualSearchCallback(const IVisualSearchCallback& other);
    /// Copies (an interface carries no state of its own).
    IVisualSearchCallback& operator=(const IVisualSearchCallback& other);
    virtual ~IVisualSearchCallback();

    /// errorCode is 0 when the search succeeded.
    virtual void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode);
    /// The state of visual search changed.
    virtual void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state);
};

}  // namespace trelvo

#endif

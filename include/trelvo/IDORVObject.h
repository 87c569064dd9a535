#ifndef TRELVO_IDORVOBJECT_H
#define TRELVO_IDORVOBJECT_H

// One content object of the location-based content client: a point of
// interest from the content service or an object a DORV scene created.

#include <trelvo/Config.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

/// One button of an object's popup.
struct TRELVO_API ObjectButton {
    stlcompat::String buttonID;  ///< the button's id
    stlcompat::String buttonName;  ///< its label
    stlcompat::String buttonValue;  ///< what it opens (an address or a value)
};

/// The popup of an object: a description and its buttons.
struct TRELVO_API ObjectPopup {
    stlcompat::String description;  ///< the popup's text
    stlcompat::Vector<ObjectButton> buttons;  ///< its buttons
};

/// Read access to a content object. Objects belong to the content client.
class TRELVO_API IDORVObject {
public:
    virtual ~IDORVObject() {}

    /// A new copy owned by the caller.
    virtual IDORVObject* clone() const = 0;
    /// The identifier as the scene script knows it.
    virtual stlcompat::String getID() const = 0;
    /// The downloaded file of one of the object's asset URLs; empty when none.
    virtual Path getLocalFileForURL(const stlcompat::String& url) const = 0;
    /// The thumbnail image URL; "" when none.
    virtual stlcompat::String getThumbnailURL() const = 0;
    /// The name, else the description, else the author.
    virtual stlcompat::String getTitle() const = 0;
    /// The geographic position (all zero when none).
    virtual LLACoordinate getLocation() const = 0;
    /// The popup description.
    virtual stlcompat::String getDescription() const = 0;
    /// The name as delivered.
    virtual stlcompat::String getName() const = 0;
    /// Whether the object has a geographic position.
    virtual bool hasLLA() const = 0;
    /// Whether a route to the object may be offered.
    virtual bool isRoutingEnabled() const = 0;
    /// Whether the object is shown in the camera view now.
    virtual bool isVisible() const = 0;
    /// Whether the object is shown on the radar now.
    virtual bool isVisibleOnRadar() const = 0;
    /// Whether the object is listed on the map and list view now.
    virtual bool isVisibleOnMapList() const = 0;
    /// Metres from the viewer's last location.
    virtual float getCurrentDistance() const = 0;
    /// The object's popup, valid while the object lives.
    virtual ObjectPopup* getObjectPopup() = 0;
    /// A parameter of the EPOI_PARAMETER kinds; "" when not set.
    virtual stlcompat::String getParameter(int kind) const = 0;
    /// A scene-script parameter (key compared lower-cased); "" when not set.
    virtual stlcompat::String getDORVParameter(const stlcompat::String& key) const = 0;
};

}  // namespace trelvo

namespace trelvo {
namespace stlcompat {
extern template class Vector<trelvo::ObjectButton>;
}
}  // namespace trelvo

#endif

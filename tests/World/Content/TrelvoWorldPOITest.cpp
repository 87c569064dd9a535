/*
 * Covers the world object from several sides: its distance and visibility state, and its
 * construction from a property map or an XML element. setLocation takes the viewer's position and
 * stores a distance and several flags, which the visibility queries then combine. Tests that
 * change public fields directly must therefore trigger a recalculation before checking a flag. The
 * construction tests pin down defaults, letter case and incomplete input, which differ from field
 * to field.
 */
#include "World/Content/TrelvoWorldPOI.h"

#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace trelvo;
using namespace trelvo::world;

namespace {

typedef std::map<std::string, std::string> Props;

// Builds an object at altitude and accuracy zero, so distances in these tests depend on latitude
// and longitude alone.
TrelvoWorldPOI located(double lat, double lng)
{
    TrelvoWorldPOI poi;
    poi.location = LLACoordinate(lat, lng, 0, 0);
    return poi;
}

}  // namespace

TEST(TrelvoWorldPOI, FreshObjectIsVisibleButNotOnRadarOrList)
{
    TrelvoWorldPOI poi;
    EXPECT_EQ(0, poi.getCurrentDistance());
    EXPECT_TRUE(poi.isVisible());
    // Radar and list ask for more than plain visibility: an object that has never been given a
    // location or a viewer is on neither.
    EXPECT_FALSE(poi.isVisibleOnRadar());
    EXPECT_FALSE(poi.isVisibleOnMapList());
    EXPECT_EQ(EPT_MODEL, poi.type);
    EXPECT_EQ(1, poi.coordinateSystemID);
}

TEST(TrelvoWorldPOI, DistanceRangesAreStrictTheGlobalLimitInclusive)
{
    // 0.009 degrees of latitude are about 1000.8 m.
    TrelvoWorldPOI poi = located(0.009, 0);
    LLACoordinate viewer(0, 0, 0, 5);
    poi.setLocation(viewer, false);
    const float d = poi.getCurrentDistance();
    ASSERT_GT(d, 900);
    // The cast cuts off the fraction, so about 1000.8 m is compared with a maximum of 1000 and
    // falls outside. The check compares with d itself, so it also holds should d be a whole
    // number.
    poi.maxDistance = static_cast<unsigned int>(d);
    // withinDistanceRange is stored, not computed on reading, so each direct change of minDistance
    // or maxDistance needs this call.
    poi.updateVisibilityLimits();
    EXPECT_EQ(d > poi.maxDistance, !poi.withinDistanceRange);
    // A maximum of 0 means no maximum. The minimum is set just above d, for example 1001 for
    // 1000.8, so the object is now too close.
    poi.maxDistance = 0;
    poi.minDistance = static_cast<unsigned int>(d) + 1;
    poi.updateVisibilityLimits();
    EXPECT_FALSE(poi.withinDistanceRange);
    poi.minDistance = 0;
    poi.updateVisibilityLimits();
    EXPECT_TRUE(poi.withinDistanceRange);
    // The limit takes effect at once, without updateVisibilityLimits. A distance exactly equal to
    // it still passes, while one metre less hides the object.
    poi.setDistanceLimit(d);
    EXPECT_TRUE(poi.withinDistanceLimit);
    poi.setDistanceLimit(d - 1);
    EXPECT_FALSE(poi.withinDistanceLimit);
    EXPECT_FALSE(poi.isVisible());
    // A negative limit switches the check off.
    poi.setDistanceLimit(-1);
    EXPECT_TRUE(poi.isVisible());
    EXPECT_TRUE(poi.isVisibleOnRadar());

    // An object anchored to the screen is exempt from the distance limit, so even 1 m does not
    // exclude it, but it disappears from radar and map list.
    poi.screenAnchor = 10;
    poi.setDistanceLimit(1);
    EXPECT_TRUE(poi.withinDistanceLimit);
    EXPECT_FALSE(poi.isVisibleOnRadar());
    EXPECT_FALSE(poi.isVisibleOnMapList());
}

TEST(TrelvoWorldPOI, MinimumAccuracyAllowsATenthOfAMetre)
{
    TrelvoWorldPOI poi = located(1, 1);
    poi.minAccuracy = 20;
    // With a minimum of 20, an accuracy of 20.05 is tolerated and 20.1 is already too coarse.
    // Forcing the update makes sure the second call is evaluated although the position is the
    // same.
    poi.setLocation(LLACoordinate(1, 1.001, 0, 20.05), true);
    EXPECT_TRUE(poi.accuracySufficient);
    poi.setLocation(LLACoordinate(1, 1.001, 0, 20.1), true);
    EXPECT_FALSE(poi.accuracySufficient);
}

TEST(TrelvoWorldPOI, SameViewerLocationTwiceChangesNothingUnlessForced)
{
    TrelvoWorldPOI poi = located(1, 1);
    LLACoordinate viewer(1, 1.001, 0, 5);
    poi.setLocation(viewer, false);
    const float d = poi.getCurrentDistance();
    // Moves the object, not the viewer. The unforced call sees the same viewer and returns early,
    // so the old distance stays until the forced call recomputes it from ten times the longitude
    // difference.
    poi.location = LLACoordinate(1, 1.01, 0, 0);
    poi.setLocation(viewer, false);
    EXPECT_EQ(d, poi.getCurrentDistance());
    poi.setLocation(viewer, true);
    EXPECT_GT(poi.getCurrentDistance(), d);
}

TEST(TrelvoWorldPOI, ParametersKeysTitlesAndIds)
{
    TrelvoWorldPOI poi;
    poi.setParameter(EPOIP_NAME, "Tower");
    // An empty name does not overwrite the existing one.
    poi.setParameter(EPOIP_NAME, "");
    EXPECT_EQ("Tower", std::string(poi.getName()));
    // Keys 11 and -1 reach the same slot, so the value written under one is read under the other.
    poi.setParameter(11, "x");
    EXPECT_EQ("x", std::string(poi.getParameter(-1)));
    // Parameter keys are matched without regard to case.
    poi.setDORVParameter("COLOR", "red");
    EXPECT_EQ("red", std::string(poi.getDORVParameter("Color")));

    // A name of blanks still counts as a name: the title is empty and does not fall back to the
    // popup description. The second object never had a name, so it does use the description.
    poi.setParameter(EPOIP_NAME, "  ");
    poi.popup.description = "desc";
    EXPECT_EQ("", std::string(poi.getTitle()));
    TrelvoWorldPOI other;
    other.popup.description = "desc";
    EXPECT_EQ("desc", std::string(other.getTitle()));

    // The prefix is removed when the number inside it equals the object's channel. With channel 42
    // the result is "981"; with channel 7 the whole ID is returned.
    poi.id = "extpoi-42-981";
    poi.channelID = 42;
    EXPECT_EQ("981", poi.getIDString());
    poi.channelID = 7;
    EXPECT_EQ("extpoi-42-981", poi.getIDString());
}

TEST(TrelvoWorldPOI, CloneDropsInlineImageAndPendingMovie)
{
    TrelvoWorldPOI poi;
    poi.imageData = "data:image/png;base64,AAAA";
    poi.movieStartPending = true;
    poi.id = "a";
    // clone returns a new object through a base pointer, which the caller owns. The ID is copied,
    // but the inline image and the pending movie start belong to the original alone.
    std::unique_ptr<TrelvoWorldPOI> c(static_cast<TrelvoWorldPOI*>(poi.clone()));
    EXPECT_EQ("a", c->id);
    EXPECT_TRUE(c->imageData.empty());
    EXPECT_FALSE(c->movieStartPending);
}

TEST(TrelvoWorldPOIProperties, PropertyMapConversions)
{
    // Deliberately uneven input: "TRUE" leaves billboard mode off while picking is on, and an
    // empty radar value reads as false. The parameter_ prefix is accepted in either case, and the
    // rest of the key becomes the parameter's name.
    Props p = {{"billboardmodeenabled", "TRUE"}, {"pickable", "TRUE"},   {"visibility_radar", ""},
               {"transx", "1"},                  {"transz", "3"},        {"q4", "0.5"},
               {"parameter_Color", "red"},       {"PARAMETER_size", "2"}, {"title", "T"}};
    TrelvoWorldPOI poi(p);
    EXPECT_EQ(EPT_MODEL, poi.type);
    EXPECT_FALSE(poi.billboardModeEnabled);
    EXPECT_TRUE(poi.pickingEnabled);
    EXPECT_FALSE(poi.visibleOnRadar);
    EXPECT_EQ(1, poi.translation.x);
    // transz is given without transy, and z then stays 0 although x was read.
    EXPECT_EQ(0, poi.translation.z);
    Vector4d q = poi.rotation.getQuaternion();
    // A lone q4 must still give the identity rotation. The absolute value is used because a
    // quaternion and its negative describe the same rotation.
    EXPECT_NEAR(1.0, std::fabs(q.w), 1e-5);
    EXPECT_EQ("red", std::string(poi.getDORVParameter("color")));
    EXPECT_EQ("2", std::string(poi.getDORVParameter("size")));
    EXPECT_TRUE(poi.objectFormat);

    Props image = {{"type", "IMAGE3D"}};
    EXPECT_EQ(EPT_IMAGE, TrelvoWorldPOI(image).type);
    // "no" does not turn the light off; lightEnabled stays true.
    Props light = {{"type", "light"}, {"lighttype", "laser"}, {"enabled", "no"}, {"diffusecolorx", "0.5"}};
    TrelvoWorldPOI l(light);
    EXPECT_EQ(1, l.lightType);
    EXPECT_TRUE(l.lightEnabled);
    EXPECT_EQ(0.5f, l.diffuseColor.x);
    // Broken JSON must not make construction fail; the options simply stay null.
    Props bad = {{"renderoptions", "{not json"}};
    EXPECT_TRUE(TrelvoWorldPOI(bad).renderOptions.isNull());
}

TEST(TrelvoWorldPOIProperties, PopupButtonsReadTheirOwnNumbers)
{
    // Each button takes the properties carrying its own number, so the ID numbered 1 goes to the
    // second button and the first has none. %20 is decoded in button values but left as it is in
    // the description.
    Props p = {{"popupbuttonname0", "A"}, {"popupbuttonname1", "B"}, {"popupbuttonid1", "id1"},
               {"popupdescription", "x%20y"}, {"popupbuttonvalue1", "v%20w"}};
    TrelvoWorldPOI poi(p);
    ASSERT_EQ(2u, poi.popup.buttons.size());
    EXPECT_EQ("A", std::string(poi.popup.buttons[0].buttonName));
    EXPECT_EQ("", std::string(poi.popup.buttons[0].buttonID));
    EXPECT_EQ("id1", std::string(poi.popup.buttons[1].buttonID));
    EXPECT_EQ("v w", std::string(poi.popup.buttons[1].buttonValue));
    EXPECT_EQ("x%20y", std::string(poi.popup.description));
    Props five = {{"popupbuttonname5", "Z"}};
    TrelvoWorldPOI f(five);
    ASSERT_EQ(1u, f.popup.buttons.size());
    EXPECT_EQ("", std::string(f.popup.buttons[0].buttonName));
}

TEST(TrelvoWorldPOIProperties, JSONDescription)
{
    Props p = {{"id", "obj 1"}, {"type", "3d"}, {"title", "a b"}, {"model", "m.obj"}};
    TrelvoWorldPOI poi(p);
    // The title is URL-encoded, so "a b" becomes "a+b", while the ID keeps its space. Groups that
    // do not apply, such as parameters or light settings, are left out, and the output stays on
    // one line.
    std::string json = poi.toJSON(true);
    EXPECT_NE(std::string::npos, json.find("\"id\":\"obj 1\""));
    EXPECT_NE(std::string::npos, json.find("\"title\":\"a+b\""));
    EXPECT_NE(std::string::npos, json.find("\"type\":\"3d\""));
    EXPECT_EQ(std::string::npos, json.find("\"parameters\""));
    EXPECT_EQ(std::string::npos, json.find("\"lightType\""));
    EXPECT_EQ(std::string::npos, json.find("\"onscreen\""));
    EXPECT_EQ(std::string::npos, json.find('\n'));

    TrelvoWorldPOI moved(poi);
    moved.location = LLACoordinate(1, 1, 0, 0);
    poi.location = moved.location;
    // Gives just one of two otherwise equal objects a viewer. Their distances now differ, yet
    // equals must still hold, because distance depends on the viewer and not on the content. A
    // different model address does break equality.
    poi.setLocation(LLACoordinate(1, 1.1, 0, 1), true);
    EXPECT_NE(poi.distance, moved.distance);
    EXPECT_TRUE(poi.equals(moved));
    moved.modelURL = "other.obj";
    EXPECT_FALSE(poi.equals(moved));
    poi.setDORVParameter("k", "v");
    EXPECT_NE(std::string::npos, poi.toJSON(true).find("\"parameters\":{\"k\":\"v\"}"));
}

namespace {

// Parses the text and passes ownership to the caller. EXPECT is used because ASSERT cannot be used
// in a function that returns a value; after a failed load the test therefore continues with the
// document as it is.
std::unique_ptr<xml::IXml> doc(const std::string& text)
{
    std::unique_ptr<xml::IXml> x(xml::createXml(true));
    EXPECT_TRUE(x->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    return x;
}

}  // namespace

TEST(TrelvoWorldPOIElement, ObjectElementForms)
{
    // The button text is escaped twice: XML parsing turns &amp;quot; into &quot;, and the object
    // decodes that into a real quote. A texture without a model makes the object an image.
    auto x = doc("<Results><Object Id='o1' Channel='4'><Title>T</Title><Popup><Description>D</Description>"
                 "<Buttons><Button Id='b' Name='n'>say &amp;quot;hi&amp;quot;</Button></Buttons></Popup>"
                 "<Assets3d><Texture>t.png</Texture><Transform><Translation><X>1</X><Y>2</Y><Z>3</Z>"
                 "</Translation><Rotation Type='EULERDEG'><X>0</X><Y>0</Y><Z>90</Z></Rotation>"
                 "<Scale><X>2</X><Y>2</Y><Z>2</Z></Scale></Transform></Assets3d>"
                 "<Viewparameters><Visibility><Radar>FALSE</Radar></Visibility><Maxdistance>500</Maxdistance>"
                 "</Viewparameters><Parameters><Parameter Key='Color'>red</Parameter></Parameters></Object>"
                 "<Object Id='o2'/></Results>");
    // The last argument selects the Object form; the older Poi elements are read with false.
    TrelvoWorldPOI a(*x, "/Results/Object[1]", true);
    EXPECT_EQ("o1", a.id);
    EXPECT_EQ(4, a.channelID);
    EXPECT_EQ(EPT_IMAGE, a.type);
    EXPECT_EQ(3, a.translation.z);
    EXPECT_EQ(2, a.scale.y);
    EXPECT_NEAR(90.0, a.rotation.getEulerAngleDegrees().z, 1e-3);
    EXPECT_FALSE(a.visibleOnRadar);
    EXPECT_EQ(500u, a.maxDistance);
    ASSERT_EQ(1u, a.popup.buttons.size());
    EXPECT_EQ("say \"hi\"", std::string(a.popup.buttons[0].buttonValue));
    EXPECT_EQ("red", std::string(a.getDORVParameter("color")));
    EXPECT_EQ(1, a.coordinateSystemID);
    TrelvoWorldPOI b(*x, "/Results/Object[2]", true);
    // An element with no content becomes a POI, unlike a default-constructed object, which starts
    // as a model.
    EXPECT_EQ(EPT_POI, b.type);
    EXPECT_TRUE(b.objectFormat);
}

TEST(TrelvoWorldPOIElement, LegacyPoiElementForms)
{
    // Removed must be exactly "true": "True" leaves the first element in place. The second is
    // removed, and its name is not read.
    auto x = doc("<Results>"
                 "<Poi Id='p1' Removed='True'><L>1,2,3</L></Poi>"
                 "<Poi Id='p2' Removed='true'><Name>N</Name></Poi>"
                 "<Poi Id='p3'><L>1,2</L><Relativetoscreen>1.5,-0.2</Relativetoscreen><Mime-type>image/png</Mime-type>"
                 "<Mainresource>http://h/a.png</Mainresource><Phone>123</Phone><Route>TRUE</Route>"
                 "<Resources><Resource>http://h/t.png</Resource><Resource>http://h/m.MP4</Resource></Resources>"
                 "<Customizations><Customization><Node_id>Occlusion</Node_id></Customization></Customizations>"
                 "</Poi></Results>");
    TrelvoWorldPOI removedNot(*x, "/Results/Poi[1]", false);
    EXPECT_FALSE(removedNot.removed);
    EXPECT_EQ(1, removedNot.location.latitude);
    TrelvoWorldPOI removed(*x, "/Results/Poi[2]", false);
    EXPECT_TRUE(removed.removed);
    EXPECT_EQ("", std::string(removed.getName()));
    TrelvoWorldPOI p(*x, "/Results/Poi[3]", false);
    // <L>1,2</L> lacks the altitude, so the location is not taken and latitude stays 0. The first
    // element, with three numbers, is accepted.
    EXPECT_EQ(0, p.location.latitude);
    EXPECT_EQ(1, p.screenPosition.x);
    EXPECT_EQ(0, p.screenPosition.y);
    EXPECT_TRUE(p.screenRelative);
    EXPECT_EQ(EPT_POI, p.type);
    // The two resources are told apart by their endings: .png becomes the texture and .MP4 the
    // movie, whatever the case.
    EXPECT_EQ("http://h/t.png", p.textureURL);
    EXPECT_EQ("http://h/m.MP4", p.movieURL);
    EXPECT_TRUE(p.occluding);
    EXPECT_EQ(1, p.coordinateSystemID);
    EXPECT_FALSE(p.objectFormat);
    // The names are collected first so that a single comparison checks both content and order:
    // image, call, route.
    std::vector<std::string> names;
    for (unsigned long i = 0; i < p.popup.buttons.size(); ++i)
        names.push_back(p.popup.buttons[i].buttonName);
    EXPECT_EQ((std::vector<std::string>{"BTN_VIEW_IMAGE", "BTN_CALL", "BTN_ROUTE"}), names);
    EXPECT_EQ("http://h/a.png", std::string(p.popup.buttons[0].buttonValue));
    EXPECT_EQ("tel:123", std::string(p.popup.buttons[1].buttonValue));
    // The route target is 0,0 because the incomplete location above was not taken over.
    EXPECT_EQ("route:daddr=0,0", std::string(p.popup.buttons[2].buttonValue));
}

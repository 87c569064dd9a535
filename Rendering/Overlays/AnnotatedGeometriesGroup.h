#ifndef TRELVO_RENDERING_ANNOTATEDGEOMETRIESGROUP_H
#define TRELVO_RENDERING_ANNOTATEDGEOMETRIESGROUP_H

// The SDK's annotated-geometries group: every frame it picks the registered
// geometries on screen near the middle, lays their billboard annotations out
// in rows along the bottom of the view (AnnotationRowLayout.cpp), connects
// each annotation to its geometry with a line and reports focus changes and
// distances to the application. Runs on the renderer thread; takes no lock.

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include "Rendering/Renderer/RendererContentHooks.h"

#include "Common/Types/VisualizationLines.h"

#include "engine/core/CMatrix4.h"

#include <cfloat>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace trelvo {

class EngineRenderer;
class IGeometry;
class ITrelvoSDK;
class ITrelvoSDKPrivate;

namespace common {
class IMonotonicTimer;
}

// Everything the group reaches outside itself: the facade's public and
// private operations and the renderer's projection and debug lists.
class IAnnotationHost {
public:
    virtual ~IAnnotationHost() {}
    virtual Vector2di getRenderSize() = 0;
    virtual bool isStereoRenderingEnabled() = 0;
    virtual void getCameraParameters(int cameraType, Vector2di* resolution, Vector2d* focalLength) = 0;
    virtual Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                          bool relativeToScreen) = 0;
    // The device location of the latest sensor values.
    virtual LLACoordinate getLocation() = 0;
    virtual float getScreenDPI() = 0;
    // Homogeneous clip coordinates of a point of a coordinate system.
    virtual Vector4d projectPointInCOS(int coordinateSystemID, const Vector3d& point) = 0;
    virtual void createLineList(const char* name, int coordinateSystemID, float width, bool depthTest,
                                bool depthWrite) = 0;
    virtual void createPointList(const char* name, int coordinateSystemID, bool depthTest, bool depthWrite) = 0;
    virtual void clearLineList(const char* name) = 0;
    virtual void clearPointList(const char* name) = 0;
    virtual void addLineToList(const char* name, const VisualizationLines::Line& line) = 0;
    virtual void addPointToList(const char* name, const VisualizationLines::Point& point) = 0;
    // A new stopped timer owned by the caller.
    virtual common::IMonotonicTimer* createTimer() = 0;
};

class AnnotatedGeometriesGroup : public IAnnotatedGeometriesGroup, public IAnnotatedGeometryRemoval {
public:
    struct Annotation {
        IGeometry* annotation = nullptr;
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        int preferredX = INT_MIN;
        int previousRow = -1;
        int oldState = EGFS_UNFOCUSED;
        int newState = EGFS_UNFOCUSED;
        IGeometry* geometry = nullptr;
        void* userData = nullptr;
        int lineColor[4] = {255, 255, 255, 240};
        bool inLayout = false;
        bool shown = false;
        float distance = FLT_MAX;
        Vector3d position;
        Vector3d clip;
        Vector2d viewport;
        int minX = INT_MAX - 1;
        int maxX = INT_MIN + 1;
        float appearTime = -1.0f;
        float remaining = FLT_MAX;
        bool focusChanged = false;
        bool updateTriggered = false;
    };
    typedef std::vector<Annotation*> Row;

    // Bound to the facade; the renderer attaches itself for projection and lists.
    AnnotatedGeometriesGroup(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate);
    // Over a host of the caller's (owned).
    explicit AnnotatedGeometriesGroup(IAnnotationHost* host);
    ~AnnotatedGeometriesGroup() override;

    AnnotatedGeometriesGroup(const AnnotatedGeometriesGroup&) = delete;
    AnnotatedGeometriesGroup& operator=(const AnnotatedGeometriesGroup&) = delete;

    bool addGeometry(IGeometry* geometry, void* userData) override;
    IGeometry* getAnnotationForGeometry(IGeometry* geometry) override;
    void registerCallback(IAnnotatedGeometriesGroupCallback* callback) override;
    void removeGeometry(IGeometry* geometry) override;
    void setBottomPadding(int padding) override;
    void setConnectingLineColorForGeometry(IGeometry* geometry, int red, int green, int blue, int alpha) override;
    void setDefaultConnectingLineColor(int red, int green, int blue, int alpha) override;
    void setMaximumNumberOfAnnotatedGeometries(int maximum) override;
    void setMaximumNumberOfAnnotationRows(int maximum) override;
    void setSelectedGeometry(IGeometry* geometry) override;
    void triggerAnnotationUpdate(IGeometry* geometry) override;

    // Silent: no message for a geometry that is not in the group.
    void removeGeometry(IGeometry* geometry, bool silent) override;
    // Once per frame on the renderer thread: data, layout, focus reports.
    void update();
    // Once per drawn view after update: places the annotations and fills
    // the "annots" line and point lists.
    void draw(const vela::core::CMatrix4& projection, float nearClip, bool stereo);
    // The renderer is unloading geometry: its record goes, records showing
    // it as their annotation lose it (a new one is asked for at the next
    // layout) and a selection of it ends.
    void onGeometryUnloaded(IGeometry* geometry);
    // The renderer whose projection and lists the facade-bound group uses
    // (null when it goes). No effect on a group over a host of the caller's.
    void attachRenderer(EngineRenderer* renderer);

    // Automatic limits, from the render size, bottom padding and DPI.
    static int automaticRowCount(int renderHeight, int bottomPadding, float dpi);
    static int automaticAnnotationLimit(int renderWidth, float dpi);
    int getRowCount() const;
    int getAnnotationLimit() const;

    // State for the renderer and tests.
    const std::vector<std::unique_ptr<Annotation>>& getAnnotations() const { return annotations; }
    const std::vector<Row>& getRows() const { return rows; }
    std::vector<Row>& getRows() { return rows; }
    Annotation* findAnnotation(IGeometry* geometry) const;
    IGeometry* getSelectedGeometry() const { return selected; }
    void getDefaultConnectingLineColor(int out[4]) const;
    int getSpacing() const { return spacing; }
    int getMargin() const { return margin; }
    int getMaxAnnotationHeight() const { return maxAnnotationHeight; }
    bool isDirty() const { return dirty; }

    // Row layout steps (AnnotationRowLayout.cpp), public for tests that
    // build rows by hand; spacing, margin and render size as last updated
    // unless set here.
    void setLayoutMetrics(const Vector2di& size, int margin, int spacing);
    bool fitToScreen(Annotation& record) const;
    void applyNeighbourRule(Row& row, size_t index) const;
    bool tryInsertIntoRow(Annotation& record, size_t rowIndex);
    void resolveRowConflicts();

private:
    typedef std::map<float, Annotation*> CandidateOrder;

    void initialise();
    void updateAnnotationData(const LLACoordinate& location, Annotation& record);
    void loadAnnotation(Annotation& record);
    void placeAnnotation(IGeometry* annotation, int cx, int cy, const vela::core::CMatrix4& projection,
                         float nearClip);
    void layout(const LLACoordinate& location);
    bool insertIntoRow(Annotation& record, Row& row, size_t c, bool overlap, int e, int h);
    bool swapBetweenRows(Annotation* t, size_t rowT, Annotation* v, size_t rowV);
    void leaveRow(Annotation* record);
    static void readAnnotationSize(Annotation& record);

    std::unique_ptr<IAnnotationHost> host;
    // The facade-bound host, when the group made it (renderer attachment).
    class SDKHost;
    SDKHost* sdkHost = nullptr;

    int bottomPadding = 0;
    int defaultLineColor[4] = {255, 255, 255, 240};
    float dpi = 96.0f;
    int margin = 0;
    int spacing = 0;
    std::vector<std::unique_ptr<Annotation>> annotations;
    float lastTime = 0.0f;
    int maxAnnotationHeight = 0;
    int maxAnnotatedGeometries = -1;
    int maxAnnotationRows = -1;
    IAnnotatedGeometriesGroupCallback* callback = nullptr;
    IGeometry* selected = nullptr;
    std::unique_ptr<common::IMonotonicTimer> timer;
    Vector2di previousRenderSize{0, 0};
    Vector2di renderSize{1, 1};
    bool dirty = false;
    std::vector<Row> rows;
};

// The facade's group, handed to the renderer by createAnnotatedGeometriesGroup.
IAnnotatedGeometriesGroup* createAnnotatedGeometriesGroup(ITrelvoSDK* sdk, ITrelvoSDKPrivate* sdkPrivate);

}  // namespace trelvo

#endif

#ifndef TRELVO_RENDERING_BILLBOARDGROUP_H
#define TRELVO_RENDERING_BILLBOARDGROUP_H

// A container of billboard geometries the facade may hold; the system only
// ever removes members from it.

#include <cstddef>
#include <map>

namespace trelvo {

class IGeometry;

class BillboardGroup {
public:
    // Per-billboard data (nothing filled by the system).
    struct BillboardData {
    };

    void addBillboard(IGeometry* geometry, const BillboardData& data = BillboardData());
    // Removes every entry of geometry; false (logged unless silent) when there was none.
    bool removeBillboard(IGeometry* geometry, bool silent = false);
    size_t size() const { return billboards.size(); }

private:
    std::multimap<IGeometry*, BillboardData> billboards;
};

}  // namespace trelvo

#endif

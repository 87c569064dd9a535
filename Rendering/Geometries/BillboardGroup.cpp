/*
 * Keeps billboards in a multimap keyed by geometry pointer, so a geometry added twice has two
 * entries and one removal takes both; the geometries themselves are never deleted here.
 */
#include "Rendering/Geometries/BillboardGroup.h"

#include "Common/System/Logging.h"

namespace trelvo {

void BillboardGroup::addBillboard(IGeometry* geometry, const BillboardData& data)
{
    billboards.emplace(geometry, data);
}

bool BillboardGroup::removeBillboard(IGeometry* geometry, bool silent)
{
    if (billboards.erase(geometry) > 0)
        return true;
    if (!silent)
        logError("removeBillboard: Billboard geometry not found in the BillboardGroup: %p",
                 static_cast<void*>(geometry));
    return false;
}

}  // namespace trelvo

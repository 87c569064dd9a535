// Row layout of the annotated-geometries group: which geometries show their
// annotation, in which row along the bottom of the view and at which x, so
// that annotations of a row never overlap and stay near their geometry.
#include "Rendering/Overlays/AnnotatedGeometriesGroup.h"

#include <trelvo/IGeometry.h>

#include "Common/System/Timer.h"

#include <algorithm>
#include <cmath>

namespace trelvo {

namespace {

// Annotation records are owned by the annotations list. The rows hold plain pointers to them,
// sorted by x, so a record must leave its row before it is destroyed.
typedef AnnotatedGeometriesGroup::Annotation Annotation;

// Time that must pass after a record's appearTime before it may enter a row, in the timer's units.
const float kFirstPlacementDelay = 0.18f;
// Time budget a record gets when it is placed. Step 4 of layout drains it at twice the clock rate
// at the centre of the view and more slowly toward the sides, so 0.9 lasts 0.45 at the centre.
const float kStay = 0.9f;

// Narrows p's x range by the room its neighbours need.
void narrowByNeighbours(Annotation& p, const Annotation* left, const Annotation* right, int spacing)
{
    // Uses the far ends of the neighbours' ranges, not their present x, so a later move within
    // either range cannot cause an overlap. The range only gets tighter and may end up empty, with
    // minX above maxX.
    if (left)
        p.minX = std::max(p.minX, left->maxX + left->width + spacing);
    if (right)
        p.maxX = std::min(p.maxX, right->minX - p.width - spacing);
}

bool boxesOverlap(const Annotation& p, const Annotation& q, int spacing)
{
    // A gap of exactly spacing is allowed. With q at 0, 90 wide, and spacing 10, p at 100 gives 90
    // < 90 and no overlap, while p at 99 overlaps.
    return p.x - spacing < q.x + q.width && q.x < p.x + p.width + spacing;
}

bool isSet(int preferredX)
{
    return preferredX != INT_MIN;
}

}  // namespace

int AnnotatedGeometriesGroup::automaticRowCount(int renderHeight, int padding, float screenDPI)
{
    // A height of 1920 without padding at 480 dpi gives 1.32 + 1.9 = 3.22, floored to 3, so three
    // rows. A height of 720 at 320 dpi gives 2.64, floored to 2, so two rows.
    const double v = std::floor(static_cast<double>(renderHeight - padding) * 0.33 / screenDPI + 1.4 + 0.5);
    // Taken as unsigned: a negative value counts as large.
    const unsigned int u = static_cast<unsigned int>(static_cast<int>(v));
    return u > 2 ? 3 : 2;
}

int AnnotatedGeometriesGroup::automaticAnnotationLimit(int renderWidth, float screenDPI)
{
    // Rounds to the nearest whole number and then holds the result between 3 and 5. At 480 dpi a
    // width of 1080 gives 2 and so 3 annotations, 1920 gives 4, and 2560 gives 5.
    const double v = std::floor(static_cast<double>(renderWidth) * 1.01 / screenDPI + 0.5);
    if (v < 4)
        return 3;
    if (v > 4)
        return 5;
    return 4;
}

int AnnotatedGeometriesGroup::getRowCount() const
{
    // A negative setting asks for the automatic value; zero is taken as it stands.
    if (maxAnnotationRows >= 0)
        return maxAnnotationRows;
    return automaticRowCount(renderSize.y, bottomPadding, dpi);
}

int AnnotatedGeometriesGroup::getAnnotationLimit() const
{
    // With a limit of 0, the count checks in layout let no record stay or enter.
    if (maxAnnotatedGeometries >= 0)
        return maxAnnotatedGeometries;
    return automaticAnnotationLimit(renderSize.x, dpi);
}

void AnnotatedGeometriesGroup::setLayoutMetrics(const Vector2di& size, int newMargin, int newSpacing)
{
    // Only stores the values. A new size makes the next layout empty the rows if it differs from
    // previousRenderSize. A new margin or spacing takes effect when layout recomputes the ranges.
    renderSize = size;
    margin = newMargin;
    spacing = newSpacing;
}

// Centres the record under its geometry and allows it 40 percent of its width to either side, cut
// off at the margins. Width 200 at viewport x 130, with margin 10 on a 1080 wide view, gives x 30
// and the range 10 to 110. This overwrites x, so callers that want to keep a placed record where
// it is must save x and put it back.
bool AnnotatedGeometriesGroup::fitToScreen(Annotation& record) const
{
    record.x = static_cast<int>(record.viewport.x - static_cast<float>(record.width / 2));
    const int reach = static_cast<int>(0.4f * static_cast<float>(record.width));
    record.minX = std::max(record.x - reach, margin);
    record.maxX = std::min(record.x + reach, renderSize.x - margin - record.width);
    // The geometry is too far out for the record to stay near it inside the margins. At viewport x
    // 20 the same record would get minX 10 and maxX 0. On this path x stays unclamped.
    if (record.maxX < record.minX)
        return false;
    record.x = std::min(std::max(record.x, record.minX), record.maxX);
    return true;
}

void AnnotatedGeometriesGroup::applyNeighbourRule(Row& row, size_t index) const
{
    const Annotation* left = index > 0 ? row[index - 1] : nullptr;
    const Annotation* right = index + 1 < row.size() ? row[index + 1] : nullptr;
    narrowByNeighbours(*row[index], left, right, spacing);
}

bool AnnotatedGeometriesGroup::tryInsertIntoRow(Annotation& record, size_t rowIndex)
{
    if (!fitToScreen(record))
        return false;
    // A record whose stay ran out goes back to its old x if that is still within reach, so it does
    // not jump when it wins its place again.
    if (isSet(record.preferredX) && record.preferredX >= record.minX && record.preferredX <= record.maxX)
        record.x = record.preferredX;
    Row& row = rows[rowIndex];
    size_t c = 0;
    // Finds the slot that keeps the row sorted by x. The members of the row do not overlap each
    // other, so only the two neighbours of the slot are tested below.
    while (c < row.size() && row[c]->x < record.x)
        ++c;
    const Annotation* left = c > 0 ? row[c - 1] : nullptr;
    const Annotation* right = c < row.size() ? row[c] : nullptr;
    bool overlap = left && boxesOverlap(record, *left, spacing);
    if (!overlap)
        overlap = right && boxesOverlap(record, *right, spacing);
    int e = 0;
    int h = 0;
    if (overlap) {
        // e and h are how far the record reaches into its left and right neighbour, spacing
        // included. A left neighbour at 0, 100 wide, with spacing 10 and the record at 90 gives e
        // = 20.
        if (left)
            e = std::max(left->x + left->width + spacing - record.x, 0);
        if (right)
            h = std::max(record.x + record.width + spacing - right->x, 0);
    }
    return insertIntoRow(record, row, c, overlap, e, h);
}

// Puts p into slot c, moving the records already there if they are in the way. On false the row is
// unchanged, so the caller can try another row.
bool AnnotatedGeometriesGroup::insertIntoRow(Annotation& p, Row& row, size_t c, bool overlap, int e, int h)
{
    Annotation* left = c > 0 ? row[c - 1] : nullptr;
    Annotation* right = c < row.size() ? row[c] : nullptr;
    if (!overlap) {
        // Without an overlap nobody moves. The neighbours' ranges are cut back to p's present x
        // first, because p's own range is then derived from them and must still contain p.x.
        if (left && left->maxX + left->width + spacing > p.x)
            left->maxX = p.x - spacing - left->width;
        if (right && right->minX < p.x + p.width + spacing)
            right->minX = p.x + p.width + spacing;
        narrowByNeighbours(p, left, right, spacing);
        row.insert(row.begin() + static_cast<long>(c), &p);
        p.inLayout = true;
        return true;
    }

    // K and M are the room the direct neighbours have to move outward. If together they cannot
    // cover the whole overlap, the row is refused.
    const int K = left ? left->x - left->minX : 0;
    const int M = right ? right->maxX - right->x : 0;
    if (K + M < e + h)
        return false;
    std::vector<std::pair<int, int>> pairs;
    if (left && right) {
        // First attempt: share the shift in proportion to the room on each side. With e = 20, h =
        // 0, K = 10 and M = 50, a is 10 * 20 / 60 = 3, so the left side moves by 3 and the right
        // side by 17, and p has to make up the other 17 itself.
        const int a = K + M > 0 ? K * (e + h) / (K + M) : 0;
        pairs.push_back(std::make_pair(a, e + h - a));
        // Second attempt: each side gives way by exactly its own overlap and p keeps its x.
        pairs.push_back(std::make_pair(e, h));
    } else if (left) {
        pairs.push_back(std::make_pair(e, 0));
    } else if (right) {
        pairs.push_back(std::make_pair(0, h));
    }
    for (const std::pair<int, int>& pair : pairs) {
        const int A = pair.first;
        const int B = pair.second;
        bool room = true;
        // A whole side moves by the same amount, which keeps the gaps inside it. That is why each
        // record on that side needs the room, not just the neighbour of p.
        for (size_t i = 0; i < row.size() && room; ++i)
            room = i < c ? row[i]->x - row[i]->minX >= A : row[i]->maxX - row[i]->x >= B;
        // What the shift leaves uncovered, p must move itself: pr to the right, pl to the left. It
        // cannot do both, and it must stay in its own range.
        const int pr = left ? std::max((left->x - A) + left->width + spacing - p.x, 0) : 0;
        const int pl = right ? std::max(p.x + p.width + spacing - (right->x + B), 0) : 0;
        if (!room || (pl > 0 && pr > 0) || p.x - p.minX < pl || p.maxX - p.x < pr)
            continue;
        if (left && pl > 0 && left->x + left->width + spacing > p.x - pl)
            continue;
        if (right && pr > 0 && p.x + p.width + spacing + pr > right->x)
            continue;
        for (size_t i = 0; i < row.size(); ++i) {
            Annotation* r = row[i];
            if (i < c) {
                // The side of the range that faces p is closed at the new x, so that these records
                // cannot move back over p. The outer side stays open.
                r->x -= A;
                r->maxX = r->x;
            } else {
                r->x += B;
                r->minX = r->x;
            }
        }
        p.x += pr - pl;
        narrowByNeighbours(p, left, right, spacing);
        row.insert(row.begin() + static_cast<long>(c), &p);
        p.inLayout = true;
        return true;
    }
    return false;
}

// Exchanges two records between rows without changing their x, so each must accept the other's x
// within its own range. t must be in rowT and v in rowV, since the result of find is erased
// unchecked.
bool AnnotatedGeometriesGroup::swapBetweenRows(Annotation* t, size_t rowT, Annotation* v, size_t rowV)
{
    if (v->x < t->minX || v->x > t->maxX || t->x < v->minX || t->x > v->maxX)
        return false;
    Row& first = rows[rowT];
    Row& second = rows[rowV];
    first.erase(std::find(first.begin(), first.end(), t));
    second.erase(std::find(second.begin(), second.end(), v));
    auto insertSorted = [](Row& row, Annotation* record) {
        Row::iterator at = row.begin();
        while (at != row.end() && (*at)->x < record->x)
            ++at;
        row.insert(at, record);
    };
    insertSorted(first, v);
    insertSorted(second, t);
    return true;
}

// Compares each record t of row i with the records v of the rows with a higher index. Where they
// overlap in x and v is more than 5 farther away, they swap, which puts the farther one in row i.
// For t at distance 10, v at 20 is swapped and v at 14 is not.
void AnnotatedGeometriesGroup::resolveRowConflicts()
{
    std::vector<const Annotation*> swapped;
    auto isSwapped = [&swapped](const Annotation* a) {
        return std::find(swapped.begin(), swapped.end(), a) != swapped.end();
    };
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        bool again = true;
        while (again) {
            again = false;
            for (size_t k = 0; k < rows[i].size() && !again; ++k) {
                Annotation* t = rows[i][k];
                // A record that was swapped is not taken as t again in this call. Each swap uses
                // up one t, so the outer loop ends.
                if (isSwapped(t))
                    continue;
                for (size_t j = i + 1; j < rows.size() && !again; ++j) {
                    for (size_t m = 0; m < rows[j].size(); ++m) {
                        Annotation* v = rows[j][m];
                        if (!(v->distance - 5.0f > t->distance) || !boxesOverlap(*t, *v, spacing))
                            continue;
                        if (swapBetweenRows(t, i, v, j)) {
                            swapped.push_back(t);
                            swapped.push_back(v);
                            // The swap has changed both rows under the running indices, so the
                            // scan of row i starts over.
                            again = true;
                            break;
                        }
                    }
                }
            }
        }
    }
}

// Runs once through all records: collect candidates, release or keep what is in the rows, fill
// free places, then settle ranges and positions. The order matters, because records that stay are
// counted before new ones are placed, and the ranges used for moving are computed only after the
// last insertion.
void AnnotatedGeometriesGroup::layout(const LLACoordinate& location)
{
    const int W = renderSize.x;
    const int H = renderSize.y;

    // 1. Hidden until drawn in a row.
    for (const std::unique_ptr<Annotation>& a : annotations)
        if (a->annotation)
            a->annotation->setVisible(false);

    // 2. Candidates, nearest to the centre first.
    const int cx = static_cast<int>(static_cast<float>(W) * 0.5f);
    const int cy = static_cast<int>(static_cast<float>(H) * 0.5f);
    float factor = 0.98f;
    if (host->isStereoRenderingEnabled()) {
        Vector2di monoResolution, leftResolution;
        Vector2d monoFocal, leftFocal;
        host->getCameraParameters(ECT_RENDERING_MONO, &monoResolution, &monoFocal);
        host->getCameraParameters(ECT_RENDERING_STEREO_LEFT, &leftResolution, &leftFocal);
        if (monoResolution.x != 0 && leftResolution.x != 0) {
            const float m = monoFocal.x / static_cast<float>(monoResolution.x);
            const float l = leftFocal.x / static_cast<float>(leftResolution.x);
            if (m > 0.0f) {
                const float q = l / m;
                // A stereo view that is magnified against the mono view shows less of the image,
                // so the accepted width shrinks. With q = 1.6 the factor is 0.6125; beyond 2.5 it
                // shrinks no further.
                if (q >= 1.2f)
                    factor = 0.98f / std::min(q, 2.5f);
            }
        }
    }
    const float r = static_cast<float>(W) * factor * 0.5f;
    CandidateOrder candidates;
    for (const std::unique_ptr<Annotation>& a : annotations) {
        a->shown = true;
        if (!a->geometry->getIsRendered()) {
            a->shown = false;
            continue;
        }
        updateAnnotationData(location, *a);
        if (a->position.isNull()) {
            a->shown = false;
            continue;
        }
        const float dx = a->viewport.x - static_cast<float>(cx);
        const float dy = a->viewport.y - static_cast<float>(cy);
        float key = dx * dx + dy * dy;
        // The key must be unique, as a second record with the same key would not be inserted.
        // Equal distances are therefore nudged apart, for example 0 to 0.001.
        for (int i = 0; i < 100 && candidates.count(key); ++i)
            key = key * 1.0001f + 0.001f;
        // Only the horizontal distance decides here; the vertical one affects just the order.
        if (dx * dx <= r * r)
            candidates.insert(std::make_pair(key, a.get()));
        else
            a->shown = false;
    }

    // 3. Timing.
    const float now = timer ? timer->getTime() : 0.0f;
    // The first frame has no earlier time and counts as zero. Without a timer, now is 0 and no
    // record gets past the placement delay in step 7.
    const float dt = lastTime > 0.0f ? now - lastTime : 0.0f;
    lastTime = now;
    const int halfWidth = W / 2;
    const float hw2 = static_cast<float>(halfWidth) * static_cast<float>(halfWidth);

    // 4. Records whose stay ran out compete again; a rebuild empties the rows.
    const bool rebuild = renderSize != previousRenderSize || dirty;
    dirty = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        for (size_t k = 0; k < row.size();) {
            Annotation* a = row[k];
            // A record that is no longer shown leaves its row without competing again. On a
            // rebuild all leave, and those still shown are already candidates from step 2.
            if (!rebuild && a->shown) {
                const float dx = a->viewport.x - static_cast<float>(cx);
                const float dy = a->viewport.y - static_cast<float>(cy);
                const float v = std::min(dx * dx, hw2);
                a->remaining -= (2.0f - (hw2 > 0.0f ? v / hw2 : 0.0f)) * dt;
                if (a->remaining > 0.0f) {
                    ++k;
                    continue;
                }
                float key = dx * dx + dy * dy;
                // The record is usually in the candidates already, so the search stops at its own
                // key and does not enter it twice.
                for (int n = 0; n < 100 && candidates.count(key) && candidates[key] != a; ++n)
                    key = key * 1.0001f + 0.001f;
                candidates.insert(std::make_pair(key, a));
                a->preferredX = a->x;
                a->previousRow = static_cast<int>(i);
            }
            a->inLayout = false;
            row.erase(row.begin() + static_cast<long>(k));
        }
    }

    // 5. Limits.
    const int rowCount = getRowCount();
    const int maxCount = getAnnotationLimit();
    int count = 0;

    // 6. Records that stay must still fit where they are.
    std::vector<bool> hasAverage(rows.size(), false);
    std::vector<float> average(rows.size(), 0.0f);
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        for (size_t k = 0; k < row.size();) {
            Annotation* a = row[k];
            const int x0 = a->x;
            bool stays = fitToScreen(*a);
            if (stays) {
                // fitToScreen has just reset the range and moved x, so the neighbour rule has to
                // be applied afresh and the old x restored before the test.
                applyNeighbourRule(row, k);
                a->x = x0;
                stays = !(x0 < a->minX || x0 > a->maxX || a->maxX < a->minX || count >= maxCount);
            }
            // A record dropped here can still be among the candidates, so step 7 may place it
            // again in the same frame.
            if (!stays) {
                a->inLayout = false;
                row.erase(row.begin() + static_cast<long>(k));
                continue;
            }
            ++count;
            ++k;
        }
        if (!row.empty()) {
            float sum = 0.0f;
            for (const Annotation* a : row)
                sum += a->position.z;
            hasAverage[i] = true;
            average[i] = sum / static_cast<float>(row.size());
        }
    }
    // rows, hasAverage and average share one index and must grow together.
    auto addRow = [&]() {
        rows.push_back(Row());
        hasAverage.push_back(true);
        average.push_back(0.0f);
    };

    // 7. Placement of new candidates.
    for (CandidateOrder::iterator it = candidates.begin(); it != candidates.end() && count < maxCount; ++it) {
        Annotation* a = it->second;
        if (a->inLayout)
            continue;
        if (a->appearTime < 0.0f) {
            a->appearTime = now;
            continue;
        }
        if (now - a->appearTime < kFirstPlacementDelay)
            continue;
        loadAnnotation(*a);
        if (!a->annotation)
            continue;
        size_t chosen = 0;
        // A returning record tries its former row first. Others take the row whose average depth
        // is closest: with averages 10 and 40, a depth of 30 goes to the second row. On a tie the
        // lower index wins.
        if (a->previousRow >= 0) {
            chosen = static_cast<size_t>(a->previousRow);
            while (rows.size() <= chosen)
                addRow();
        } else if (rows.empty()) {
            addRow();
        } else if (hasAverage[0]) {
            float best = std::fabs(average[0] - a->position.z);
            for (size_t j = 1; j < rows.size(); ++j) {
                if (!hasAverage[j])
                    continue;
                const float d = std::fabs(average[j] - a->position.z);
                if (d < best) {
                    best = d;
                    chosen = j;
                }
            }
        }
        bool placed = tryInsertIntoRow(*a, chosen);
        for (int j = 0; j < rowCount && !placed; ++j) {
            if (static_cast<size_t>(j) == chosen)
                continue;
            // The remaining rows are created only once the first choice has failed, so the layout
            // stays low while there is room.
            while (rows.size() < static_cast<size_t>(rowCount))
                addRow();
            placed = tryInsertIntoRow(*a, static_cast<size_t>(j));
        }
        if (placed) {
            ++count;
            a->remaining = kStay;
            if (a->newState == EGFS_UNFOCUSED)
                a->newState = EGFS_FOCUSED;
        }
    }

    // 8. Out of the rows: unfocused, unless selected.
    for (const std::unique_ptr<Annotation>& a : annotations)
        if (!a->inLayout && a->newState != EGFS_SELECTED)
            a->newState = EGFS_UNFOCUSED;

    // 9. Settle the ranges.
    int tallest = 0;
    for (Row& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            Annotation* a = row[k];
            const int x0 = a->x;
            // Insertions have cut ranges back, so they are computed anew here. A record that no
            // longer fits is pinned to its x instead of being removed in this late step.
            if (!fitToScreen(*a)) {
                a->minX = x0;
                a->maxX = x0;
            } else {
                applyNeighbourRule(row, k);
            }
            a->x = x0;
            if (a->width > 0 || a->height > 0)
                tallest = std::max(tallest, a->height);
        }
    }

    // 10. Drift toward the geometries.
    for (Row& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            Annotation* a = row[k];
            // The same centring as in fitToScreen. The record goes the whole way at once, as far
            // as its range allows: with t = 40, x = 100 and minX = 60 it ends at 60.
            const int t = static_cast<int>(a->viewport.x - static_cast<float>(a->width / 2));
            const int x0 = a->x;
            if (t < a->x) {
                a->x = std::max(t, a->minX);
                if (a->x != x0 && k > 0)
                    for (size_t j = k; j-- > 0;)
                        applyNeighbourRule(row, j);
            } else {
                a->x = std::min(t, a->maxX);
                if (a->x != x0)
                    for (size_t j = k + 1; j < row.size(); ++j)
                        applyNeighbourRule(row, j);
            }
        }
    }

    // 11. No empty rows at the top.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();

    // 12. Nearer geometries take the lower rows.
    resolveRowConflicts();

    // 13.
    maxAnnotationHeight = tallest;
}

}  // namespace trelvo

/*
 * Keeps features as parallel byte arrays, addressed as m_buffers[attribute][level], with the
 * number of used entries held apart in m_counts. The flag array exists from construction, and its
 * length is the capacity that the other arrays of a level follow. Those are allocated on first use
 * through attribute(). Appending reserves room first and raises the count last; compaction then
 * drops the entries whose flag was cleared.
 */
#include "TrelvoVisionUtil/PyramidFeatureSet.h"

#include <algorithm>
#include <cstring>

#include "TrelvoVisionLib/VisionDescriptor36.h"

namespace trelvo {
namespace visionutil {

namespace {
// A size of 0 for other types leaves the descriptor array without bytes, and the copy and clear
// steps skip it.
int32_t descriptorBytes(int32_t type) { return type == 0 ? 36 : 0; }
}  // namespace

PyramidFeatureSet::PyramidFeatureSet(int32_t descriptorType, int32_t nPyramidLevels, int32_t N, float reallocLevel,
                                     float reallocFactor)
    : m_nPyramidLevels(nPyramidLevels > 0 ? nPyramidLevels : 1),
      m_reallocLevel(reallocLevel),
      m_reallocFactor(reallocFactor),
      m_descriptorType(descriptorType),
      m_elementSizes{1, 8, 2, 4, descriptorBytes(descriptorType), 4, 4},
      m_buffers(s_nAttributes),
      m_counts(size_t(m_nPyramidLevels), 0)
{
    if (nPyramidLevels <= 0) detail::assertFailed("nPyramidLevels > 0", 0);
    if (!(m_reallocLevel > 0.f && m_reallocLevel < 1.f)) detail::assertFailed("m_reallocLevel > 0.f && m_reallocLevel < 1.f", 0);
    if (!(m_reallocFactor > 1.f)) detail::assertFailed("m_reallocFactor > 1.f", 0);
    m_buffers[0].resize(size_t(m_nPyramidLevels));
    // N = 1000 with three levels gives 1000, 500 and 250 entries, flags preset to 1. The shift is
    // capped at 30 to stay within the width of int.
    for (int32_t i = 0; i < m_nPyramidLevels; ++i)
        m_buffers[0][size_t(i)].assign(size_t(std::max(N, 0) >> std::min(i, 30)), 1);
}

bool PyramidFeatureSet::validLevel(int32_t level) const
{
    if (level >= 0 && size_t(level) < m_buffers[0].size()) return true;
    detail::assertFailed("static_cast<size_t>(iPyramidLevel) < m_buffers[0].size()", 0);
    return false;
}

int32_t PyramidFeatureSet::size(int32_t l) const { return validLevel(l) ? m_counts[size_t(l)] : 0; }

// The reference lets a caller set the count directly, which does not touch the capacity. A bad
// level yields a shared dummy that is reset to 0 on each such call, so values written there are
// lost.
int32_t& PyramidFeatureSet::size(int32_t l)
{
    static int32_t none = 0;
    if (!validLevel(l)) return none = 0;
    return m_counts[size_t(l)];
}

int32_t PyramidFeatureSet::totalSize() const
{
    int32_t t = 0;
    for (int32_t c : m_counts) t += c;
    return t;
}

int32_t PyramidFeatureSet::capacity(int32_t l) const
{
    return validLevel(l) ? int32_t(m_buffers[0][size_t(l)].size()) : 0;
}

// Grows once the request passes the threshold, even if it would still fit. With capacity 100,
// level 0.8 and factor 1.5, a request for 90 gives 150 and one for 200 gives 150, then 225. New
// bytes are zero, flags included, and pointers obtained earlier for this level may become invalid.
void PyramidFeatureSet::reserve(int32_t required, int32_t level)
{
    if (!validLevel(level)) return;
    const int32_t cap = capacity(level);
    if (!(float(required) > float(cap) * m_reallocLevel)) return;
    int64_t newCap = cap;
    do {
        // Always grows, also from 0 or with a factor close to 1.
        newCap = std::max<int64_t>(int64_t(float(newCap) * m_reallocFactor), newCap + 1);
    } while (required > newCap);
    for (int k = 0; k < s_nAttributes; ++k)
        if (!m_buffers[size_t(k)].empty())
            m_buffers[size_t(k)][size_t(level)].resize(size_t(newCap) * size_t(m_elementSizes[k]), 0);
}

int PyramidFeatureSet::fitCapacity(int32_t level)
{
    if (!validLevel(level)) return 2;
    reserve(m_counts[size_t(level)], level);
    return 0;
}

void PyramidFeatureSet::fitAllCapacities()
{
    for (int32_t l = 0; l < m_nPyramidLevels; ++l) fitCapacity(l);
}

// Allocating sizes each level to the flag capacity, so the arrays of a level keep equal entry
// counts.
void* PyramidFeatureSet::attribute(int index, int32_t level)
{
    if (index < 0 || index >= s_nAttributes || !validLevel(level)) return nullptr;
    auto& a = m_buffers[size_t(index)];
    if (a.empty()) {
        a.resize(size_t(m_nPyramidLevels));
        for (int32_t l = 0; l < m_nPyramidLevels; ++l)
            a[size_t(l)].assign(size_t(capacity(l)) * size_t(m_elementSizes[index]), 0);
    }
    return a[size_t(level)].data();
}

const void* PyramidFeatureSet::attributeIfAllocated(int index, int32_t level) const
{
    if (index < 0 || index >= s_nAttributes || !validLevel(level)) return nullptr;
    const auto& a = m_buffers[size_t(index)];
    return a.empty() ? nullptr : a[size_t(level)].data();
}

void PyramidFeatureSet::append(int32_t n, int32_t level, const void* const sources[s_nAttributes])
{
    if (n <= 0 || !validLevel(level)) return;
    int32_t& count = m_counts[size_t(level)];
    reserve(count + n, level);
    for (int k = 0; k < s_nAttributes; ++k) {
        const size_t e = size_t(m_elementSizes[k]);
        const void* src = sources ? sources[k] : nullptr;
        if (src) {
            uint8_t* dst = static_cast<uint8_t*>(attribute(k, level));
            if (e) std::memcpy(dst + size_t(count) * e, src, size_t(n) * e);
        } else if (!m_buffers[size_t(k)].empty() && e) {
            // Slots past the count can still hold old entries, since compaction does not wipe the
            // tail, so an allocated attribute without a source is zeroed explicitly.
            std::memset(m_buffers[size_t(k)][size_t(level)].data() + size_t(count) * e, 0, size_t(n) * e);
        }
    }
    count += n;
}

// Attributes the other set never allocated arrive as null and are therefore not allocated here
// either.
void PyramidFeatureSet::appendLevelFrom(const PyramidFeatureSet& other, int32_t level)
{
    const void* sources[s_nAttributes];
    for (int k = 0; k < s_nAttributes; ++k) sources[k] = other.attributeIfAllocated(k, level);
    append(other.size(level), level, sources);
}

int PyramidFeatureSet::appendFrom(const PyramidFeatureSet& other)
{
    if (other.m_nPyramidLevels > m_nPyramidLevels) return detail::assertFailed("false", 2);
    for (int32_t l = 0; l < other.m_nPyramidLevels; ++l) appendLevelFrom(other, l);
    return 0;
}

int PyramidFeatureSet::clearLevel(int32_t level)
{
    if (level < 0 || level >= m_nPyramidLevels) return detail::assertFailed("false", 2);
    // The count can be set through size() beyond the capacity, so it is limited before the buffers
    // are touched.
    const int32_t count = std::min(m_counts[size_t(level)], capacity(level));
    for (int k = 0; k < s_nAttributes; ++k)
        if (!m_buffers[size_t(k)].empty() && m_elementSizes[k])
            std::memset(m_buffers[size_t(k)][size_t(level)].data(), 0, size_t(count) * size_t(m_elementSizes[k]));
    m_counts[size_t(level)] = 0;
    return 0;
}

void PyramidFeatureSet::clearAll()
{
    for (int32_t l = 0; l < m_nPyramidLevels; ++l) clearLevel(l);
}

// Moves the kept entries of each attribute forward, steered by the same flags; these are rewritten
// only after the loop because each pass reads them. Flags 1, 0, 1 with scores 5, 6, 7 leave scores
// 5, 7 and a count of 2.
int PyramidFeatureSet::compactLevel(int32_t level)
{
    if (level < 0 || level >= m_nPyramidLevels) return detail::assertFailed("false", 2);
    const int32_t count = std::min(m_counts[size_t(level)], capacity(level));
    uint8_t* f = m_buffers[0][size_t(level)].data();
    for (int k = 1; k < s_nAttributes; ++k) {
        if (m_buffers[size_t(k)].empty() || !m_elementSizes[k]) continue;
        const size_t e = size_t(m_elementSizes[k]);
        uint8_t* a = m_buffers[size_t(k)][size_t(level)].data();
        int32_t out = 0;
        for (int32_t i = 0; i < count; ++i)
            if (f[i]) {
                if (out != i) std::memmove(a + size_t(out) * e, a + size_t(i) * e, e);
                ++out;
            }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) kept += f[i] == 1;
    std::memset(f, 1, size_t(kept));
    m_counts[size_t(level)] = kept;
    return 0;
}

void PyramidFeatureSet::compactAll()
{
    for (int32_t l = 0; l < m_nPyramidLevels; ++l) compactLevel(l);
}

}  // namespace visionutil
}  // namespace trelvo

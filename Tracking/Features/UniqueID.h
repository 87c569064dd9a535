#ifndef TRELVO_TRACKING_FEATURES_UNIQUEID_H
#define TRELVO_TRACKING_FEATURES_UNIQUEID_H

#include <cstdint>
#include <string>

namespace trelvo {
namespace tracking {

// The kind of object an id names.
enum UniqueIDType {
    UNIQUE_ID_TRACKED_POINT = 0,
    UNIQUE_ID_MAP_FEATURE = 1,
    UNIQUE_ID_FRAME = 2,
    UNIQUE_ID_REFERENCE = 3
};

namespace detail {
// Next value of the process-wide id counter (starts at 1), drawn under its mutex.
std::uint64_t drawUniqueIDValue();
}  // namespace detail

// A process-wide unique 64-bit id. Every constructed id takes the next counter
// value; copies keep it. Ids of all kinds share one counter.
template <UniqueIDType Kind>
class UniqueID
{
public:
    UniqueID() : m_value(detail::drawUniqueIDValue()) {}

    // An id with a known value (0 is the empty id); draws nothing from the counter.
    static UniqueID fromValue(std::uint64_t value) { return UniqueID(value, 0); }

    std::uint64_t getValue() const { return m_value; }
    std::string toString() const { return std::to_string(m_value); }

    bool operator<(const UniqueID& o) const { return m_value < o.m_value; }
    bool operator>(const UniqueID& o) const { return m_value > o.m_value; }
    bool operator<=(const UniqueID& o) const { return m_value <= o.m_value; }
    bool operator>=(const UniqueID& o) const { return m_value >= o.m_value; }
    bool operator==(const UniqueID& o) const { return m_value == o.m_value; }
    bool operator!=(const UniqueID& o) const { return m_value != o.m_value; }

private:
    UniqueID(std::uint64_t value, int) : m_value(value) {}

    std::uint64_t m_value;
};

}  // namespace tracking
}  // namespace trelvo

#endif

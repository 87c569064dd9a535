#ifndef TRELVO_TRACKING_FEATURES_FEATURECONTAINER_H
#define TRELVO_TRACKING_FEATURES_FEATURECONTAINER_H

#include <cstddef>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

#include "Tracking/Features/Feature.h"
#include "Tracking/Features/UniqueID.h"

namespace trelvo {
namespace tracking {

// The features of one image in insertion order, with a fixed capacity and
// descriptor type. Storage for the capacity is reserved whenever it is set, so
// adding below the capacity never moves the features already held.
template <class F>
class FeatureContainer
{
public:
    using Array = std::vector<F>;
    using iterator = typename Array::iterator;
    using const_iterator = typename Array::const_iterator;

    FeatureContainer(int descriptorType, int capacity) : capacity(0), descriptorType(descriptorType)
    {
        setCapacity(capacity);
    }
    FeatureContainer(const FeatureContainer&) = default;
    FeatureContainer& operator=(const FeatureContainer&) = default;
    virtual ~FeatureContainer() = default;

    // A smaller n keeps the storage but lowers the limit. Should the storage not
    // be available, the limit becomes what could be reserved.
    void setCapacity(int n)
    {
        capacity = n;
        if (n <= 0)
            return;
        try {
            features.reserve(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            capacity = static_cast<int>(features.capacity());
        } catch (const std::length_error&) {
            capacity = static_cast<int>(features.capacity());
        }
    }

    // A new zeroed feature at the back, or end() when the container is full.
    iterator add()
    {
        if (static_cast<long long>(features.size()) >= static_cast<long long>(capacity))
            return features.end();
        features.emplace_back(descriptorType);
        return features.end() - 1;
    }

    void clear() { features.clear(); }

    // Storage of exactly the features held; further adds are refused.
    void fixCapacityToSize()
    {
        Array exact;
        exact.reserve(features.size());
        for (F& f : features)
            exact.push_back(std::move(f));
        features.swap(exact);
        capacity = static_cast<int>(features.size());
    }

    int size() const { return static_cast<int>(features.size()); }
    bool empty() const { return features.empty(); }
    iterator begin() { return features.begin(); }
    iterator end() { return features.end(); }
    const_iterator begin() const { return features.begin(); }
    const_iterator end() const { return features.end(); }
    F& operator[](int i) { return features[static_cast<std::size_t>(i)]; }
    const F& operator[](int i) const { return features[static_cast<std::size_t>(i)]; }

    Array features;
    int capacity;
    int descriptorType;
};

// The features of a 3D map, each under its own id, ascending by id.
template <class F>
class UniqueFeatureContainer
{
public:
    using Key = UniqueID<UNIQUE_ID_MAP_FEATURE>;
    using Map = std::map<Key, F>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    UniqueFeatureContainer(int descriptorType, int capacity)
        : capacity(capacity), descriptorType(descriptorType)
    {
    }
    // Every source feature, in order, under a new id; z and the normal cleared.
    explicit UniqueFeatureContainer(const FeatureContainer<Feature2D>& source)
        : capacity(0), descriptorType(source.descriptorType)
    {
        fillFrom(source);
    }
    UniqueFeatureContainer(const UniqueFeatureContainer&) = default;
    UniqueFeatureContainer& operator=(const UniqueFeatureContainer&) = default;
    virtual ~UniqueFeatureContainer() = default;

    // Empties the map (ids stay) and refills it from source as the constructor does.
    UniqueFeatureContainer& operator=(const FeatureContainer<Feature2D>& source)
    {
        features.clear();
        descriptorType = source.descriptorType;
        fillFrom(source);
        return *this;
    }

    // A new feature under a new id, or end() when the container is full.
    iterator add()
    {
        if (static_cast<long long>(features.size()) >= static_cast<long long>(capacity))
            return features.end();
        return features.emplace_hint(features.end(), Key(), F(descriptorType));
    }

    void setCapacity(int n) { capacity = n; }
    void fixCapacityToSize() { capacity = static_cast<int>(features.size()); }
    void clear() { features.clear(); }

    int size() const { return static_cast<int>(features.size()); }
    bool empty() const { return features.empty(); }
    iterator begin() { return features.begin(); }
    iterator end() { return features.end(); }
    const_iterator begin() const { return features.begin(); }
    const_iterator end() const { return features.end(); }
    iterator find(const Key& id) { return features.find(id); }
    const_iterator find(const Key& id) const { return features.find(id); }

    Map features;
    int capacity;
    std::vector<Key> ids;
    int descriptorType;

private:
    void fillFrom(const FeatureContainer<Feature2D>& source)
    {
        capacity = source.size();
        for (const Feature2D& f : source.features) {
            iterator it = add();
            if (it == features.end())
                break;
            it->second.resetFrom(f);
        }
    }
};

}  // namespace tracking
}  // namespace trelvo

#endif

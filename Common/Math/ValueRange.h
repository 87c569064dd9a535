#ifndef TRELVO_COMMON_VALUERANGE_H
#define TRELVO_COMMON_VALUERANGE_H

// A value range [min, max] with the method that maps values into it (the
// clamp). Ranges and methods are reference counted; a method made by a
// factory starts with one reference.

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"

#include <utility>

namespace trelvo {
namespace math {

template <typename T>
class ValueRange;

template <typename T>
class ValueRangeMethod : public RefCounted {
public:
    class Clamp;

    class IMethodFactory {
    public:
        virtual ~IMethodFactory() {}
        // A new method held by one reference.
        virtual ValueRangeMethod* create() const = 0;
    };

    template <class M>
    class MethodFactory : public IMethodFactory {
    public:
        ValueRangeMethod* create() const override
        {
            ValueRangeMethod* method = new M();
            method->addReference();
            return method;
        }
    };

    ~ValueRangeMethod() override {}
    virtual void apply(T& value, const ValueRange<T>& range) const = 0;
    // A new method of the same kind held by one reference.
    virtual ValueRangeMethod* clone() const = 0;
};

// Below the minimum gives the minimum, above the maximum the maximum; NaN stays.
template <typename T>
class ValueRangeMethod<T>::Clamp : public ValueRangeMethod<T> {
public:
    void apply(T& value, const ValueRange<T>& range) const override
    {
        if (range.min > value)
            value = range.min;
        else if (value > range.max)
            value = range.max;
    }
    ValueRangeMethod<T>* clone() const override { return MethodFactory<Clamp>().create(); }
};

template <typename T>
class ValueRange : public RefCounted {
public:
    ValueRange(T minimum, T maximum,
               const typename ValueRangeMethod<T>::IMethodFactory& factory =
                   typename ValueRangeMethod<T>::template MethodFactory<typename ValueRangeMethod<T>::Clamp>())
        : min(minimum), max(maximum), method(factory.create())
    {
        validate();
    }
    ValueRange(const ValueRange& other)
        : RefCounted(), min(other.min), max(other.max), method(other.method ? other.method->clone() : nullptr)
    {
    }
    ValueRange& operator=(const ValueRange& other)
    {
        if (this != &other) {
            ValueRangeMethod<T>* copy = other.method ? other.method->clone() : nullptr;
            if (method)
                method->releaseReference();
            method = copy;
            min = other.min;
            max = other.max;
        }
        return *this;
    }
    ~ValueRange() override
    {
        if (method)
            method->releaseReference();
    }

    void validate()
    {
        if (max < min) {
            logWarning("Minimum of value range bigger than maximum. Swapped boundaries.");
            std::swap(min, max);
        }
    }
    void apply(T& value) const
    {
        if (method)
            method->apply(value, *this);
    }
    T applied(T value) const
    {
        apply(value);
        return value;
    }

    T min;
    T max;

private:
    ValueRangeMethod<T>* method;
};

}  // namespace math
}  // namespace trelvo

#endif

#ifndef TRELVO_COMMON_TYPES_OPTIONALPARAMETER_H
#define TRELVO_COMMON_TYPES_OPTIONALPARAMETER_H

// A value with a flag that tells whether it was given.

namespace trelvo {

template <class T>
struct OptionalParameter {
    OptionalParameter() : value(), isSet(false) {}
    // A value given at construction counts as set when it is above 0.
    explicit OptionalParameter(const T& v) : value(v), isSet(v > T()) {}
    OptionalParameter(const T& v, bool set) : value(v), isSet(set) {}

    void set(const T& v) {
        value = v;
        isSet = true;
    }
    void clear() { isSet = false; }

    T value;
    bool isSet;
};

}  // namespace trelvo

#endif

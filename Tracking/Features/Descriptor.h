#ifndef TRELVO_TRACKING_FEATURES_DESCRIPTOR_H
#define TRELVO_TRACKING_FEATURES_DESCRIPTOR_H

#include <cstdint>

namespace trelvo {
namespace tracking {

// Length in bytes of a descriptor of the given type (1 to 4), -1 for any other type.
int descriptorLength(int descriptorType);

// A fixed-length byte descriptor. The concrete classes hold exactly their bytes,
// zero-filled on construction. The order of the virtual members is fixed.
class Descriptor
{
public:
    virtual ~Descriptor();

    // Copies this descriptor's bytes from other. Descriptors of another type are
    // not copied from (their length may be shorter); this one stays unchanged.
    virtual Descriptor& assign(const Descriptor& other) = 0;

    // Address of byte index; no bounds check.
    virtual std::uint8_t* at(int index) = 0;
    virtual const std::uint8_t* at(int index) const = 0;

    virtual std::uint8_t* data() = 0;
    virtual const std::uint8_t* data() const = 0;

    virtual int getType() const = 0;

    // Copies this descriptor's length in bytes from bytes.
    virtual void setData(const std::uint8_t* bytes) = 0;

    // Reserved hooks; no descriptor uses them.
    virtual void setParameter(std::int32_t value);
    virtual bool hasParameter(std::int32_t value) const;

    // A new descriptor of the same class with the same bytes; the caller owns it.
    virtual Descriptor* clone() const = 0;

    int length() const { return descriptorLength(getType()); }

protected:
    Descriptor() = default;
    Descriptor(const Descriptor&) = default;
    Descriptor& operator=(const Descriptor&) = default;
};

// Shared body of the concrete descriptors: Self is the concrete class.
template <class Self, int Type, int Length>
class FixedDescriptor : public Descriptor
{
public:
    static constexpr int kType = Type;
    static constexpr int kLength = Length;

    FixedDescriptor() : m_bytes() {}
    FixedDescriptor(const FixedDescriptor&) = default;
    FixedDescriptor& operator=(const FixedDescriptor&) = default;

    Descriptor& assign(const Descriptor& other) override
    {
        if (&other != this && other.getType() == Type)
            setData(other.data());
        return *this;
    }
    std::uint8_t* at(int index) override { return m_bytes + index; }
    const std::uint8_t* at(int index) const override { return m_bytes + index; }
    std::uint8_t* data() override { return m_bytes; }
    const std::uint8_t* data() const override { return m_bytes; }
    int getType() const override { return Type; }
    void setData(const std::uint8_t* bytes) override
    {
        for (int i = 0; i < Length; ++i)
            m_bytes[i] = bytes[i];
    }
    Descriptor* clone() const override { return new Self(static_cast<const Self&>(*this)); }

private:
    std::uint8_t m_bytes[Length];
};

class Descriptor48 final : public FixedDescriptor<Descriptor48, 1, 48> {};
class Descriptor36A final : public FixedDescriptor<Descriptor36A, 2, 36> {};
class Descriptor36B final : public FixedDescriptor<Descriptor36B, 3, 36> {};
class Descriptor64 final : public FixedDescriptor<Descriptor64, 4, 64> {};

// The default descriptor type.
constexpr int kDefaultDescriptorType = 3;
// Longest descriptor of all types.
constexpr int kMaxDescriptorLength = 64;

// A new zero-filled descriptor of the type, or null for an invalid type.
Descriptor* createDescriptor(int descriptorType);

}  // namespace tracking
}  // namespace trelvo

#endif

/*
 * Pins the protobuf encoding of the skinned mesh messages, so that a change to a field number or
 * type shows up as different bytes. Messages are serialized and compared as hex text, or hand-made
 * bytes are parsed and the fields checked. A tag byte is the field number times 8 plus the wire
 * type.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/KX_SkinnedMeshSerial.pb.h"

namespace {

namespace pb = trelvo::skinnedmesh;

// Iterates as unsigned char, since a negative char would index outside the digit table.
std::string hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST(SkinnedMeshMessages, WireBytesOfPinnedMessages) {
  pb::SkinnedMesh root;
  root.set_version(3);
  // 0x28 is 5 * 8 + 0: field 5 as a varint.
  EXPECT_EQ(hex(root.SerializeAsString()), "28 03");
  EXPECT_TRUE(root.IsInitialized());

  pb::Vector3d v;
  v.set_x(1.f);
  v.set_y(2.f);
  v.set_z(3.f);
  // Tags 0D, 15 and 1D are fields 1 to 3 as 32-bit values, low byte first, so 1.0 reads 00 00 80
  // 3F.
  EXPECT_EQ(hex(v.SerializeAsString()), "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40");

  pb::AnimationLoop loop;
  loop.set_name("a");
  // A negative int32 is sign-extended to 64 bits, which takes ten varint bytes: nine FF and a
  // final 01.
  loop.set_begin(-1);
  loop.set_end(2);
  const std::string loopBytes = loop.SerializeAsString();
  // name (3 bytes), begin tag + ten-byte varint, end (2 bytes)
  EXPECT_EQ(loopBytes.size(), 3u + 11u + 2u);
  EXPECT_EQ(hex(loopBytes.substr(3, 11)), "10 FF FF FF FF FF FF FF FF FF 01");
  pb::AnimationLoop back;
  ASSERT_TRUE(back.ParseFromString(loopBytes));
  EXPECT_EQ(back.begin(), -1);

  pb::MaterialProperty mp;
  EXPECT_EQ(mp.GetTypeName(), "trelvo.skinnedmesh.MaterialProperty");
}

TEST(SkinnedMeshMessages, MatrixPackedAndUnpackedParseAlike) {
  pb::Matrix4 m;
  for (int i = 0; i < 16; ++i) m.add_m(static_cast<float>(i) * 0.5f);
  const std::string unpacked = m.SerializeAsString();
  // Sixteen floats, each with its own tag: 16 * (1 + 4) = 80.
  ASSERT_EQ(unpacked.size(), 80u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char>(unpacked[5 * i]), 0x0D);

  // 0x0A is field 1, length-delimited, and 64 is the payload of 16 * 4 bytes without tags.
  std::string packed = bytes({0x0A, 64});
  for (int i = 0; i < 16; ++i) packed += unpacked.substr(5 * i + 1, 4);
  pb::Matrix4 fromPacked;
  ASSERT_TRUE(fromPacked.ParseFromString(packed));
  EXPECT_EQ(fromPacked.SerializeAsString(), unpacked);

  // Indices: a packed run and single tagged values append in the order read.
  const std::string indices = bytes({0x12, 2, 5, 6, 0x10, 7, 0x12, 1, 8});
  pb::MeshBuffer mb;
  ASSERT_TRUE(mb.ParseFromString(indices));
  ASSERT_EQ(mb.indices_size(), 4);
  EXPECT_EQ(mb.indices(0), 5u);
  EXPECT_EQ(mb.indices(1), 6u);
  EXPECT_EQ(mb.indices(2), 7u);
  EXPECT_EQ(mb.indices(3), 8u);
}

TEST(SkinnedMeshMessages, RequiredFieldsAndUnknownFields) {
  pb::Joint joint;
  joint.set_name("j");
  joint.mutable_localmatrix();
  joint.mutable_localanimatedmatrix();
  joint.mutable_globalmatrix();
  joint.mutable_globalanimatedmatrix();
  // The inverse global matrix is still unset, hence the partial calls below, which skip the check
  // for required fields.
  EXPECT_FALSE(joint.IsInitialized());
  pb::Joint back;
  ASSERT_TRUE(back.ParsePartialFromString(joint.SerializePartialAsString()));
  EXPECT_FALSE(back.has_globalinversedmatrix());
  // Reading an unset message gives its empty default.
  EXPECT_EQ(back.globalinversedmatrix().m_size(), 0);

  // Field 7 of the root is unknown: skipped, the known fields still read.
  std::string withUnknown = bytes({0x38, 0x05, 0x28, 0x03});
  pb::SkinnedMesh root;
  ASSERT_TRUE(root.ParseFromString(withUnknown));
  EXPECT_EQ(root.version(), 3);
  EXPECT_FALSE(root.has_loops());
}

}  // namespace

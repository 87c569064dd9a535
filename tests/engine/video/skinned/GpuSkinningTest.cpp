// Skinning in the vertex shader against skinning on the CPU: positions
// captured by transform feedback, and the two renders.
#include <cmath>
#include <vector>

#include "tests/engine/OpenGLTestSupport.h"
#include "tests/engine/SkinnedMeshTestSupport.h"

namespace {

using namespace vela;
using vela_skin_test::addPosKey;
using vela_skin_test::addRotKey;
using vela_skin_test::addWeight;
using scene::CSkinnedMesh;
using scene::ISkinnedMesh;

// Vertices along each side, so 64 in all, in 7 by 7 cells. With Extent the spacing is 1.2 / 7,
// about 0.171.
const u32 Grid = 8;
const f32 Extent = 1.2f;  // the mesh spans [-0.6, 0.6] in x and y

// The shader a skinning material uses: four influences, written out.
const char* SkinningVS =
    "#version 120\n"
    "attribute vec3 inVertex;\n"
    "attribute vec4 inColor;\n"
    "attribute vec4 inGeneric1;\n"
    "attribute vec4 inGeneric2;\n"
    "uniform mat4 trelvo_mat4v_boneMatrices[48];\n"
    "varying vec4 vColor;\n"
    "varying vec3 skinnedPos;\n"
    "void main() {\n"
    "  vec4 v = vec4(inVertex, 1.0);\n"
    "  vec4 p = vec4(0.0);\n"
    "  if (inGeneric2.x != 0.0) p += (trelvo_mat4v_boneMatrices[int(inGeneric1.x)] * v) * inGeneric2.x;\n"
    "  if (inGeneric2.y != 0.0) p += (trelvo_mat4v_boneMatrices[int(inGeneric1.y)] * v) * inGeneric2.y;\n"
    "  if (inGeneric2.z != 0.0) p += (trelvo_mat4v_boneMatrices[int(inGeneric1.z)] * v) * inGeneric2.z;\n"
    "  if (inGeneric2.w != 0.0) p += (trelvo_mat4v_boneMatrices[int(inGeneric1.w)] * v) * inGeneric2.w;\n"
    "  skinnedPos = p.xyz;\n"
    "  gl_Position = vec4(p.xyz, 1.0);\n"
    "  vColor = inColor / 255.0;\n"
    "}\n";

// Bind positions of the joints in mesh space. buildGridMesh uses them twice, for the joints' local
// offsets and for the distances that weight the vertices, so both stay in step when a centre
// moves.
const core::vector3df JointCentres[4] = {
    core::vector3df(-0.3f, -0.3f, 0), core::vector3df(0.3f, -0.3f, 0), core::vector3df(-0.3f, 0.3f, 0),
    core::vector3df(0.3f, 0.3f, 0)};

// A grid whose edge vertices follow one joint and whose inner vertices follow
// two to four; joints with bind offsets, a hierarchy and rotating keys.
CSkinnedMesh* buildGridMesh(std::vector<u32>* influenceCounts) {
  // The caller receives the reference from new and has to drop the mesh. Two calls build identical
  // meshes, which is what lets the test compare one skinned on the CPU with one skinned in the
  // shader.
  CSkinnedMesh* mesh = new CSkinnedMesh();
  scene::SSkinMeshBuffer* b = mesh->addSkinBuffer();
  for (u32 y = 0; y < Grid; ++y)
    for (u32 x = 0; x < Grid; ++x) {
      // Dividing by Grid - 1 puts the last column exactly on the far edge: x = 0 gives -0.6 and x
      // = 7 gives 0.6. The cast keeps the division in floating point.
      const f32 px = -0.6f + Extent * static_cast<f32>(x) / (Grid - 1);
      const f32 py = -0.6f + Extent * static_cast<f32>(y) / (Grid - 1);
      // Colours change slowly from vertex to vertex. Green runs from 120 to 176, so a pixel
      // covered by the mesh stands out from the black clear colour.
      b->StandardVertices.push_back(video::S3DVertex(core::vector3df(px, py, 0.f), core::vector3df(0, 0, -1),
                                                     video::SColor(255, 100 + 10 * x, 120 + 8 * y, 90),
                                                     core::vector2df(0, 0)));
    }
  for (u32 y = 0; y + 1 < Grid; ++y)
    for (u32 x = 0; x + 1 < Grid; ++x) {
      // Index of the cell's lower-left corner. For x = 1, y = 2 it is 17, and the two triangles
      // are 17, 18, 25 and 18, 26, 25.
      const u16 i = static_cast<u16>(y * Grid + x);
      const u16 q[6] = {i, static_cast<u16>(i + 1), static_cast<u16>(i + Grid), static_cast<u16>(i + 1),
                        static_cast<u16>(i + Grid + 1), static_cast<u16>(i + Grid)};
      for (u16 v : q) b->Indices.push_back(v);
    }

  ISkinnedMesh::SJoint* joints[4];
  joints[0] = mesh->addJoint();
  // Joints 1 and 2 hang from joint 0, and joint 3 from joint 1, so joint 3 inherits the motion of
  // two ancestors.
  for (int k = 1; k < 4; ++k) joints[k] = mesh->addJoint(k == 3 ? joints[1] : joints[0]);
  for (int k = 0; k < 4; ++k) {
    const core::vector3df parent = k == 0 ? core::vector3df() : (k == 3 ? JointCentres[1] : JointCentres[0]);
    // Local offsets are relative to the parent's centre. Joint 3 gets (0.3, 0.3) - (0.3, -0.3) =
    // (0, 0.6), and the chain adds up to its own centre again.
    const core::vector3df local = JointCentres[k] - parent;
    joints[k]->LocalMatrix.setTranslation(local);
    for (int f = 0; f <= 2; ++f) {
      // Grows with joint and key, with odd joints turning the other way: k = 3, f = 2 gives 0.06 *
      // 8 * -1 = -0.48. At f = 0 it is zero.
      const f32 angle = 0.06f * static_cast<f32>((k + 1) * f) * (k % 2 ? -1.f : 1.f);
      addRotKey(mesh, joints[k], 10.f * f, core::quaternion(0.f, 0.f, angle));
      // The drift is added to the local offset because a position key replaces the joint's
      // translation. It vanishes at f = 0, so frame 0 shows the bind pose; for k = 3, f = 2 it is
      // (0.06, -0.016, 0).
      addPosKey(mesh, joints[k], 10.f * f, local + core::vector3df(0.01f * f * k, -0.008f * f, 0));
    }
  }

  for (u32 y = 0; y < Grid; ++y)
    for (u32 x = 0; x < Grid; ++x) {
      const u32 i = y * Grid + x;
      const core::vector3df p = b->StandardVertices[i].Pos;
      const bool edge = x == 0 || y == 0 || x == Grid - 1 || y == Grid - 1;
      // Inner vertices cycle through the counts: x = 1, y = 1 gives 2 + 2 = 4, and x = 3, y = 3
      // gives 2 + 0 = 2. A lone influence on the edge keeps its full weight as a byte, so the
      // outline is the same in both renders.
      const u32 n = edge ? 1 : 2 + (x + y) % 3;
      // the n nearest joints, weighted by inverse distance
      std::vector<std::pair<f32, int> > byDistance;
      for (int k = 0; k < 4; ++k) byDistance.push_back(std::make_pair(p.getDistanceFrom(JointCentres[k]), k));
      // Pairs compare by distance first and joint number second, so equal distances still give a
      // fixed choice of joints.
      std::sort(byDistance.begin(), byDistance.end());
      // The added 0.1 keeps the divisor above zero for a vertex lying on a joint. The strengths
      // need not sum to one here, as finalize normalises them per vertex.
      for (u32 k = 0; k < n; ++k)
        addWeight(mesh, joints[byDistance[k].second], 0, i, 1.f / (byDistance[k].first + 0.1f));
      influenceCounts->push_back(n);
    }
  mesh->finalize();
  return mesh;
}

// Holds three programs: SkinProgram records skinned positions, DrawProgram draws with the same
// vertex shader, and PlainProgram draws vertices already skinned on the CPU. The base fixture
// supplies the driver and the GL context.
class GpuSkinningTest : public gltest::GLDriverTest {
 protected:
  void SetUp() override {
    GLDriverTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before any GL call is made here.
    if (HasFatalFailure()) return;
    SkinProgram = linkSkinProgram(true);
    DrawProgram = linkSkinProgram(false);
    PlainProgram = makeProgram(passThroughVS(), vertexColorFS());
    ASSERT_NE(SkinProgram, 0u);
  }
  void TearDown() override {
    // A program still in use is only marked for deletion, so it is unbound first. The base
    // TearDown runs last because these calls need the context.
    glUseProgram(0);
    glDeleteProgram(SkinProgram);
    glDeleteProgram(DrawProgram);
    glDeleteProgram(PlainProgram);
    GLDriverTest::TearDown();
  }

  // Links SkinningVS with the vertex colour fragment shader. With feedback set, the program also
  // records skinnedPos. A failed link yields 0, which is no valid program name.
  static GLuint linkSkinProgram(bool feedback) {
    auto shader = [](GLenum type, const char* text) {
      GLuint s = glCreateShader(type);
      glShaderSource(s, 1, &text, nullptr);
      glCompileShader(s);
      return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = shader(GL_VERTEX_SHADER, SkinningVS);
    GLuint f = shader(GL_FRAGMENT_SHADER, vertexColorFS());
    glAttachShader(p, v);
    glAttachShader(p, f);
    const char* names[] = {"inVertex", "inNormal", "inColor", "inTexCoord", "inTexCoord2", "inGeneric1", "inGeneric2"};
    // The position in the list becomes the attribute location, for instance 5 for inGeneric1 and 6
    // for inGeneric2. Bindings take effect at link time, so they must come before glLinkProgram;
    // names the shader does not declare are allowed.
    for (GLuint i = 0; i < 7; ++i) glBindAttribLocation(p, i, names[i]);
    if (feedback) {
      const char* varyings[] = {"skinnedPos"};
      // The varyings to record are part of the link as well, so setting them after glLinkProgram
      // would have no effect until another link.
      glTransformFeedbackVaryings(p, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(p);
    // Attached shaders are only marked here and go away together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
  }

  // Leaves the program current, and both capture and render rely on that for the draw that
  // follows.
  void uploadJoints(GLuint program, CSkinnedMesh* mesh) {
    f32 matrices[48 * 16];
    // The assertion returns from this helper only; the caller carries on, with the failure already
    // recorded.
    ASSERT_GT(mesh->getJointMatricesForBuffer(0, 48, matrices), 0);
    glUseProgram(program);
    // GL_FALSE passes the matrices as laid out by the mesh, without transposing. The bare array
    // name gives the location of element 0, from which all 48 are filled.
    glUniformMatrix4fv(glGetUniformLocation(program, "trelvo_mat4v_boneMatrices"), 48, GL_FALSE, matrices);
  }

  // Returns the positions computed by the vertex shader, one for each vertex in buffer order, so
  // that result i belongs to vertex i.
  std::vector<core::vector3df> capture(CSkinnedMesh* mesh) {
    scene::SSkinMeshBuffer* b = mesh->getSkinBuffers()[0];
    const u32 n = b->getVertexCount();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    // Three tightly packed floats per vertex, 64 * 12 = 768 bytes for the grid, matching the
    // single vec3 that is recorded.
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, n * 3 * sizeof(f32), nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    // The program has to be current before feedback begins, since it cannot be changed while
    // feedback is active.
    uploadJoints(SkinProgram, mesh);
    // Primitives are dropped after the vertex stage, so the capture leaves the framebuffer
    // untouched.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    // Points record each vertex once and agree with the mode given to glBeginTransformFeedback.
    // Triangles would record shared vertices several times and break the match by index.
    Driver->drawVertexPrimitiveList(b->getVertices(), n, nullptr, n, video::EVT_SKINNED, video::EPT_POINTS,
                                    video::EIT_16BIT);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    std::vector<f32> data(n * 3, 0.f);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, n * 3 * sizeof(f32), data.data());
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glDeleteBuffers(1, &buffer);
    std::vector<core::vector3df> out;
    for (u32 i = 0; i < n; ++i) out.push_back(core::vector3df(data[3 * i], data[3 * i + 1], data[3 * i + 2]));
    return out;
  }

  // Draws the mesh and returns the RGBA bytes, bottom row first. Everything but the program and
  // the vertex format is the same on both paths, so differences in the pixels come from the
  // skinning.
  std::vector<u8> render(CSkinnedMesh* mesh, bool gpu) {
    scene::SSkinMeshBuffer* b = mesh->getSkinBuffers()[0];
    if (gpu)
      uploadJoints(DrawProgram, mesh);
    else
      glUseProgram(PlainProgram);
    Driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    video::SMaterial material;
    material.Lighting = false;
    material.BackfaceCulling = false;
    Driver->setMaterial(material);
    Driver->drawVertexPrimitiveList(b->getVertices(), b->getVertexCount(), b->getIndices(), b->getIndexCount() / 3,
                                    b->getVertexType(), video::EPT_TRIANGLES, video::EIT_16BIT);
    std::vector<u8> pixels(Width * Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // Zero until linked. glDeleteProgram ignores 0, so TearDown can run after a SetUp that stopped
  // early.
  GLuint SkinProgram = 0;
  GLuint DrawProgram = 0;
  GLuint PlainProgram = 0;
};

TEST_F(GpuSkinningTest, ShaderSkinningMatchesSoftwareSkinning) {
  std::vector<u32> influences;
  CSkinnedMesh* soft = buildGridMesh(&influences);
  // buildGridMesh appends, so without this the list would hold 128 entries for 64 vertices.
  influences.clear();
  CSkinnedMesh* gpu = buildGridMesh(&influences);
  ASSERT_TRUE(gpu->setHardwareSkinning(true));

  // Keys lie at 0, 10 and 20, so the frames cover two exact keys and a point inside each interval.
  for (f32 frame : {0.f, 3.5f, 10.f, 17.25f}) {
    soft->animateToFrame(frame, 1.f);
    soft->skinVertices();
    gpu->animateToFrame(frame, 1.f);
    gpu->skinVertices();
    const std::vector<core::vector3df> captured = capture(gpu);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const core::array<ISkinnedMesh::SJoint*>& joints = soft->getJoints();
    for (u32 i = 0; i < captured.size(); ++i) {
      // Software skinning writes its result over StandardVertices, so this is the skinned position
      // and no longer the bind position.
      const core::vector3df expected = soft->getSkinBuffers()[0]->StandardVertices[i].Pos;
      // One influence has no weight rounding to allow for, which leaves only float error: 1.2e-5.
      f32 tolerance = 1e-5f * Extent;
      if (influences[i] > 1) {
        // Byte weights: each influence may lose up to 1/255 of its weight,
        // so 1/255 per influence times the largest joint-transformed position.
        f32 spread = 0.f;
        // Finds how far from the origin any joint alone would put this vertex. The hardware mesh
        // still holds the bind position in SkinnedVertices, whereas the software mesh has
        // overwritten its own.
        for (u32 k = 0; k < joints.size(); ++k) {
          core::vector3df p;
          (joints[k]->GlobalAnimatedMatrix * joints[k]->GlobalInversedMatrix)
              .transformVect(p, gpu->getSkinBuffers()[0]->SkinnedVertices[i].Pos);
          spread = core::max_(spread, p.getLength());
        }
        // With 4 influences and a spread of 0.5 this allows about 0.0078.
        tolerance = static_cast<f32>(influences[i]) / 255.f * spread + 1e-5f * Extent;
      }
      EXPECT_LE(captured[i].getDistanceFrom(expected), tolerance)
          << "frame " << frame << " vertex " << i << " influences " << influences[i];
    }

    const std::vector<u8> a = render(soft, false);
    const std::vector<u8> b = render(gpu, true);
    // Reads the green byte of the centre pixel. Two blank images would compare equal, so this
    // proves that something was drawn.
    ASSERT_GT(a[(Height / 2 * Width + Width / 2) * 4 + 1], 100) << "the mesh covers the middle";
    int worst = 0;
    // Keeps the largest difference over all channels, so a mismatch is reported once per frame and
    // not once per byte.
    for (size_t p = 0; p < a.size(); ++p) worst = std::max(worst, std::abs(int(a[p]) - int(b[p])));
    EXPECT_LE(worst, 2) << "frame " << frame;
  }
  soft->drop();
  gpu->drop();
}

}  // namespace

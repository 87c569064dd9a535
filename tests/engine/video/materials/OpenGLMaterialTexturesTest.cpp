// Setting a material binds each of its textures to its unit, leaves unit 0
// active, and rebinds what other code bound in between.
#include "tests/engine/OpenGLTestSupport.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/COpenGLTexture.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace gltest {
namespace {

class GLMaterialTexturesTest : public GLDriverTest {
 protected:
  video::ITexture* flat(const char* name, video::SColor colour) {
    video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(4, 4));
    image->fill(colour);
    video::ITexture* tex = Driver->addTexture(name, image);
    image->drop();
    return tex;
  }
  static GLint boundOn(GLenum unit) {
    glActiveTexture(unit);
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
  }
  static GLint nameOf(video::ITexture* t) {
    return static_cast<GLint>(static_cast<video::COpenGLTexture*>(t)->getGLName());
  }
};

TEST_F(GLMaterialTexturesTest, EveryLayerIsBoundToItsUnitAndUnitZeroStaysActive) {
  video::ITexture* a = flat("a", video::SColor(255, 255, 0, 0));
  video::ITexture* b = flat("b", video::SColor(255, 0, 255, 0));
  ASSERT_TRUE(a && b);
  video::SMaterial m;
  m.setTexture(0, a);
  m.setTexture(2, b);
  m.setTexture(3, a);
  const struct {
    const char* step;
    std::function<void()> between;
  } steps[] = {
      {"first", [] {}},
      {"again, nothing changed", [] {}},
      {"after another bind on unit 2", [&] {
         glActiveTexture(GL_TEXTURE2);
         glBindTexture(GL_TEXTURE_2D, 0);
       }},
      {"after another unit was left active", [] { glActiveTexture(GL_TEXTURE3); }},
  };
  for (const auto& s : steps) {
    s.between();
    Driver->setMaterial(m);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0) << s.step;
    EXPECT_EQ(boundOn(GL_TEXTURE0), nameOf(a)) << s.step;
    EXPECT_EQ(boundOn(GL_TEXTURE2), nameOf(b)) << s.step;
    EXPECT_EQ(boundOn(GL_TEXTURE3), nameOf(a)) << s.step;
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Driver->getCurrentTexture(0), a) << s.step;
    EXPECT_EQ(Driver->getCurrentTexture(1), nullptr) << s.step;
    EXPECT_EQ(Driver->getCurrentTexture(2), b) << s.step;
  }

  // Five neighbouring layers, each unit with its own texture.
  video::SMaterial run;
  for (u32 unit = 0; unit < 5; ++unit) run.setTexture(unit, unit % 2 ? b : a);
  Driver->setMaterial(run);
  for (u32 unit = 0; unit < 5; ++unit) {
    EXPECT_EQ(boundOn(GL_TEXTURE0 + unit), nameOf(unit % 2 ? b : a)) << unit;
    EXPECT_EQ(Driver->getCurrentTexture(unit), unit % 2 ? b : a) << unit;
  }
  glActiveTexture(GL_TEXTURE0);

  // A layer emptied is forgotten by the driver; a texture matrix is kept.
  m.setTexture(2, nullptr);
  core::CMatrix4 scale;
  scale.setScale(core::vector3df(2, 2, 1));
  m.setTextureMatrix(0, scale);
  Driver->setMaterial(m);
  EXPECT_EQ(Driver->getCurrentTexture(2), nullptr);
  EXPECT_EQ(Driver->getTransform(video::ETS_TEXTURE_0), scale);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The default material unbinds every texture and resets the texture
// matrices, whether it is already in place or something changed since;
// releasing the bound state does the same and forgets the render node (it
// may leave another unit active).
TEST_F(GLMaterialTexturesTest, DefaultMaterialLeavesNothingBound) {
  video::ITexture* a = flat("a", video::SColor(255, 255, 0, 0));
  ASSERT_TRUE(a);
  video::SMaterial textured;
  textured.setTexture(1, a);
  core::CMatrix4 scale;
  scale.setScale(core::vector3df(2, 2, 1));
  const struct {
    const char* step;
    std::function<void()> before;
  } steps[] = {
      {"after a textured material", [&] { Driver->setMaterial(textured); }},
      {"again, in place", [] {}},
      {"after another unit was left active", [] { glActiveTexture(GL_TEXTURE3); }},
      {"after a texture matrix was set", [&] { Driver->setTransform(video::ETS_TEXTURE_2, scale); }},
      {"after a texture was bound on its own", [&] { Driver->setActiveTexture(1, a); }},
      {"after a copy of the default", [&] { Driver->setMaterial(video::SMaterial()); }},
  };
  scene::ISceneNode* drawn = Device->getSceneManager()->addEmptySceneNode();
  int drawnObject = 0;
  drawn->UserObject = &drawnObject;
  for (const bool release : {false, true}) {
    for (const auto& s : steps) {
      SCOPED_TRACE(release ? "releasing the bound state" : "setting the default material");
      s.before();
      Driver->setCurrentRenderNode(drawn);
      if (release) {
        Driver->releaseBoundState();
      } else {
        Driver->setMaterial(video::DefaultMaterial());
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(active, GL_TEXTURE0) << s.step;
      }
      glActiveTexture(GL_TEXTURE0);
      for (u32 unit = 0; unit < video::MATERIAL_MAX_TEXTURES; ++unit)
        EXPECT_EQ(Driver->getCurrentTexture(unit), nullptr) << s.step << " unit " << unit;
      EXPECT_TRUE(Driver->getTransform(video::ETS_TEXTURE_2).isIdentity()) << s.step;
      EXPECT_EQ(Driver->getCurrentRenderNode(), release ? nullptr : &drawnObject) << s.step;
    }
  }
  drawn->remove();
  // A textured material after the default one binds in full again.
  Driver->setMaterial(textured);
  EXPECT_EQ(Driver->getCurrentTexture(1), a);
  EXPECT_EQ(boundOn(GL_TEXTURE1), nameOf(a));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace gltest
}  // namespace vela

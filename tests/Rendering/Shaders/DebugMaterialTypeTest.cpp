// The engine-wide debug material type the renderer publishes for node debug drawing.
#include "tests/Rendering/EngineRendererTestSupport.h"

#include "Rendering/Shaders/BuiltInShaders.h"

#include "engine/DebugMaterialType.h"

namespace trelvo {
namespace {

using namespace rendertest;

class DebugMaterialTypeTest : public EngineRendererTest {
};

TEST_F(DebugMaterialTypeTest, IsTheTransparentBuiltInTypeFromConstructionAndAfterRecovery)
{
    const int transparent = engine->getBuiltInShader(EBS_DIFFUSE_TRANSPARENT).materialType;
    // Must be above 0, because 0 is used below as the mark for "not published".
    ASSERT_GT(transparent, 0);
    EXPECT_EQ(vela::DebugMaterialType, transparent);
    // Wiped by hand, so the check below passes only if the reload publishes the type again. The
    // entry is also read anew there, as its type may have changed.
    vela::DebugMaterialType = 0;
    engine->reloadOpenGLResources();
    EXPECT_EQ(vela::DebugMaterialType, engine->getBuiltInShader(EBS_DIFFUSE_TRANSPARENT).materialType);
    EXPECT_GT(vela::DebugMaterialType, 0);
}

}  // namespace
}  // namespace trelvo

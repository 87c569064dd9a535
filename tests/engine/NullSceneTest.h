#ifndef TESTS_ENGINE_NULL_SCENE_TEST_H
#define TESTS_ENGINE_NULL_SCENE_TEST_H

// A fixture with a file system, a 64 x 64 null driver and a scene manager on
// them, made anew for every test.

#include <gtest/gtest.h>

#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/loaders/IMeshLoader.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/CNullDriver.h"

namespace vela_scene_test {

class NullSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = vela::io::createFileSystem();
    driver = vela::video::createNullDriver(fs, vela::core::dimension2d<vela::u32>(64, 64));
    smgr = new vela::scene::CSceneManager(driver, fs, nullptr);
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
    fs->drop();
  }
  // The mesh the loader makes of the file; null when it does not open or the loader fails.
  vela::scene::IAnimatedMesh* loadMesh(vela::scene::IMeshLoader& loader, const vela::io::path& file) {
    vela::io::IReadFile* f = fs->createAndOpenFile(file);
    if (!f) return nullptr;
    vela::scene::IAnimatedMesh* m = loader.createMesh(f);
    f->drop();
    return m;
  }
  vela::io::IFileSystem* fs = nullptr;
  vela::video::IVideoDriver* driver = nullptr;
  vela::scene::CSceneManager* smgr = nullptr;
};

}  // namespace vela_scene_test

#endif

#ifndef TESTS_ENGINE_NULL_SCENE_TEST_H
#define TESTS_ENGINE_NULL_SCENE_TEST_H

// A fixture with a file system, a 64 x 64 null driver and a scene manager on
// them, made anew for every test.

#include <gtest/gtest.h>

#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"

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
  vela::io::IFileSystem* fs = nullptr;
  vela::video::IVideoDriver* driver = nullptr;
  vela::scene::CSceneManager* smgr = nullptr;
};

}  // namespace vela_scene_test

#endif

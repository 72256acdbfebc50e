// A pack read into display context 0 the way the display programs read it.
#pragma once

#include <gtest/gtest.h>

#include "common/log.h"
#include "display/context.h"
#include "display/textures.h"
#include "testkit/testkit.h"

struct LoadedPack {
  testkit::ScratchDir dir;
  display::WindowRecord w;
  LoadedPack(const char* pack, const char* log, int size = 64) {
    common::OpenLog(log);
    display::InitWindowRecord(w, size, size);
    EXPECT_EQ(display::InitDirect3D(w), 0);
    EXPECT_TRUE(display::ReadResFile(0, w, pack, display::kMaxTextures));
  }
};

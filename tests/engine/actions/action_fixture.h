// A running node stepped frame by frame through the director's scheduler (which steps the action
// manager), with the frame's autoreleased objects drained after each test.
#pragma once

#include <gtest/gtest.h>

#include "engine/actions/ActionManager.h"
#include "engine/actions/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/Node.h"
#include "engine/platform/Director.h"

class ActionTest : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 64; // exact in binary, so elapsed times add up exactly

    void SetUp() override
    {
        parent = engine::Node::create();
        parent->retain();
        node = engine::Node::create();
        parent->addChild(node);
        parent->onEnter();
    }
    void TearDown() override
    {
        engine::Director::getInstance()->getActionManager()->removeAllActions();
        parent->onExit();
        parent->cleanup();
        parent->release();
        engine::AutoreleasePool::framePool().drain();
    }

    void frames(int n, float dt = kDt)
    {
        for (int i = 0; i < n; ++i)
            engine::Director::getInstance()->getScheduler()->update(dt);
    }
    // Steps until the node has no running action; returns the number of frames (at most `limit`).
    int runToEnd(int limit = 10000, float dt = kDt)
    {
        int n = 0;
        while (node->numberOfRunningActions() > 0 && n < limit) {
            frames(1, dt);
            ++n;
        }
        return n;
    }

    engine::Node* parent = nullptr;
    engine::Node* node = nullptr;
};

// What the player draws over the game: the frame rate, draw calls, Lua heap and texture memory
// (--stats) and the text of the last Lua error with its traceback, each made of engine nodes drawn
// after the running scene.
// Game thread only.
#pragma once

#include "engine/base/RefPtr.h"

#include <string>

namespace engine {
class LabelTTF;
class LayerColor;
class Node;
} // namespace engine

namespace player {

class Overlay {
public:
    Overlay();
    ~Overlay();

    void setStatsShown(bool shown) { statsShown_ = shown; }
    // Records an error (message and traceback); the first one of a run is shown until clear().
    void addError(const std::string& text);
    void clear();
    int errorCount() const { return errorCount_; }

    // After each frame: counts it, updates the texts twice a second and lays them out for the
    // current window size; makes the nodes on first use.
    void frameDone(float dt, unsigned drawCalls);

    // Frames per second over the run so far (game time), for the summary.
    double averageFps() const { return elapsed_ > 0 ? frames_ / elapsed_ : 0; }

private:
    void build();
    void layout();

    bool statsShown_ = false;
    std::string error_;
    int errorCount_ = 0;
    bool errorChanged_ = false;
    engine::RefPtr<engine::Node> root_;
    engine::RefPtr<engine::LabelTTF> stats_;
    engine::RefPtr<engine::LayerColor> errorPanel_;
    engine::RefPtr<engine::LabelTTF> errorText_;
    double elapsed_ = 0, windowTime_ = 0;
    long frames_ = 0, windowFrames_ = 0;
    float lastWidth_ = 0, lastHeight_ = 0;
};

} // namespace player

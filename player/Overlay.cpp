// The player's overlay, drawn by the director after the running scene.
#include "player/Overlay.h"

#include "engine/text/LabelTTF.h"
#include "engine/nodes/LayerColor.h"
#include "engine/platform/Director.h"
#include "player/Profile.h"

#include <algorithm>
#include <cstdio>

namespace player {

namespace {
// Keeps frame counts and the run's first error text, and shows them through nodes set as the
// director's overlay node. addError() and clear() just change fields and raise errorChanged_;
// frameDone(), called once a frame, then builds, fills, lays out and shows or hides the nodes. No
// node is made until stats are switched on or an error arrives.
constexpr float kMargin = 8;
constexpr float kStatsSize = 16;
constexpr float kErrorSize = 14;
} // namespace

Overlay::Overlay() = default;

Overlay::~Overlay()
{
    // Another node may have taken the overlay slot since build(); that one is left in place.
    if (root_ && engine::Director::getInstance()->getOverlayNode() == root_.get())
        engine::Director::getInstance()->setOverlayNode(nullptr);
}

void Overlay::addError(const std::string& text)
{
    // Later errors just raise the count: after three, the panel shows the first and "(2 more
    // errors in the log)".
    if (errorCount_++ == 0)
        error_ = text;
    errorChanged_ = true;
}

void Overlay::clear()
{
    error_.clear();
    errorCount_ = 0;
    // The next frameDone() then empties the label; the zero count hides the panel.
    errorChanged_ = true;
}

void Overlay::build()
{
    root_ = engine::Node::create();
    stats_ = engine::LabelTTF::create("", "", kStatsSize);
    errorPanel_ = engine::LayerColor::create(engine::Color4B(90, 0, 0, 220));
    errorText_ = engine::LabelTTF::create("", "", kErrorSize);
    if (!root_ || !stats_ || !errorPanel_ || !errorText_)
        return;
    stats_->setAnchorPoint(engine::Point(0, 0));
    stats_->setColor(engine::Color3B(255, 255, 0));
    // Anchored at its top left, so that the text grows downwards from the point layout() gives it.
    errorText_->setAnchorPoint(engine::Point(0, 1));
    errorText_->setHorizontalAlignment(engine::kTextAlignmentLeft);
    errorPanel_->addChild(errorText_);
    root_->addChild(errorPanel_);
    root_->addChild(stats_);
    engine::Director::getInstance()->setOverlayNode(root_);
}

void Overlay::layout()
{
    engine::Size size = engine::Director::getInstance()->getWinSize();
    lastWidth_ = size.width;
    lastHeight_ = size.height;
    stats_->setPosition(kMargin, kMargin);
    // The error panel covers the upper part of the screen, or more when the text needs it; long
    // lines wrap. A text taller than the screen is cut at the bottom (the message comes first).
    errorText_->setDimensions(engine::Size(size.width - 2 * kMargin, 0));
    // In a 640 high window the panel is 384 high; a text of 500 makes it 516, and one of 700 is
    // held to 640.
    float panelHeight = std::max(size.height * 0.6f, errorText_->getContentSize().height + 2 * kMargin);
    panelHeight = std::min(panelHeight, size.height);
    errorPanel_->setContentSize(engine::Size(size.width, panelHeight));
    errorPanel_->setPosition(0, size.height - panelHeight);
    errorText_->setPosition(kMargin, panelHeight - kMargin);
}

void Overlay::frameDone(float dt, unsigned drawCalls)
{
    // Counted before the early return, so that averageFps() also covers frames drawn while there
    // are no nodes.
    ++frames_;
    ++windowFrames_;
    elapsed_ += dt;
    windowTime_ += dt;
    const bool wanted = statsShown_ || errorCount_ > 0;
    if (!root_ && !wanted)
        return;
    if (!root_)
        build();
    if (!stats_)
        return;
    engine::Size size = engine::Director::getInstance()->getWinSize();
    // An empty label means no figures were shown yet: they are written at once instead of after
    // half a second.
    const bool firstText = stats_->getString()[0] == '\0';
    bool relayout = size.width != lastWidth_ || size.height != lastHeight_;
    if (statsShown_ && (windowTime_ >= 0.5 || firstText)) {
        char text[160];
        // 30 frames in 0.5 s read as 60.0 fps; a first frame with a dt of 0 prints 0.0 instead of
        // dividing by zero.
        std::snprintf(text, sizeof text, "%.1f fps, draw calls: %u\nLua: %.1f MB, textures: %.1f MB",
                      windowTime_ > 0 ? windowFrames_ / windowTime_ : 0.0, drawCalls, megabytes(luaHeapBytes()),
                      megabytes(textureMemoryBytes()));
        stats_->setString(text);
        windowTime_ = 0;
        windowFrames_ = 0;
    }
    stats_->setVisible(statsShown_);
    if (errorChanged_) {
        errorChanged_ = false;
        std::string shown = error_.empty() ? "" : "Lua error:\n" + error_;
        if (errorCount_ > 1)
            shown += "\n(" + std::to_string(errorCount_ - 1) + " more errors in the log)";
        // The traceback indents with tabs, which the font has no glyph for.
        std::string text;
        for (char c : shown)
            text += c == '\t' ? std::string("    ") : std::string(1, c);
        errorText_->setString(text.c_str());
        // The new text has another height, which the panel's size depends on, so layout() has to
        // come after setString().
        relayout = true;
    }
    if (relayout)
        layout();
    errorPanel_->setVisible(errorCount_ > 0);
}

} // namespace player

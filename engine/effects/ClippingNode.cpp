// Clipping by the stencil buffer: each nested clipping node owns one bit of it.
#include "engine/effects/ClippingNode.h"

#include "engine/base/Log.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/DrawPrimitives.h"
#include "engine/render/Matrix.h"
#include "engine/render/QuadBatcher.h"
#include "engine/render/ShaderCache.h"
#include "engine/render/ShaderProgram.h"

#include <GLES2/gl2.h>

#include <vector>

namespace engine {

namespace {

int stencilDepth = 0; // clipping nodes being visited now, outermost first

// The sprites of a subtree, each with the program it draws with, so that the alpha test can stand
// in for it while the stencil is drawn.
void collectSprites(Node* node, std::vector<std::pair<Sprite*, RefPtr<ShaderProgram>>>& out)
{
    if (auto* sprite = dynamic_cast<Sprite*>(node))
        out.emplace_back(sprite, RefPtr<ShaderProgram>(sprite->getShaderProgram()));
    for (Node* child : node->getChildren())
        collectSprites(child, out);
}

} // namespace

ClippingNode* ClippingNode::create()
{
    return createAutoreleased<ClippingNode>();
}

ClippingNode* ClippingNode::create(Node* stencil)
{
    ClippingNode* node = create();
    if (node)
        node->setStencil(stencil);
    return node;
}

void ClippingNode::setStencil(Node* stencil)
{
    if (stencil == stencil_.get())
        return;
    // Itself or a node it is inside as its stencil would also draw itself into its mask.
    if (refusesToHold(stencil, "clipping node: its stencil cannot be the clipping node itself or one of its ancestors"))
        return;
    keepUntilFrameEnd(this); // the stencil it lets go may be what holds the clipping node
    if (stencil_ && running_) {
        stencil_->onExitTransitionDidStart();
        stencil_->onExit();
    }
    stencil_ = stencil;
    if (stencil_ && running_) {
        stencil_->onEnter();
        stencil_->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onEnter()
{
    Node::onEnter();
    if (stencil_)
        stencil_->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    if (stencil_)
        stencil_->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart()
{
    if (stencil_)
        stencil_->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    if (stencil_)
        stencil_->onExit();
    Node::onExit();
}

void ClippingNode::drawStencil()
{
    if (alphaThreshold_ >= 1) {
        stencil_->visit();
        return;
    }
    ShaderProgram* alphaTest = ShaderCache::getInstance()->defaultProgram(DefaultShader::PositionTextureColorAlphaTest);
    std::vector<std::pair<Sprite*, RefPtr<ShaderProgram>>> sprites;
    collectSprites(stencil_.get(), sprites);
    if (alphaTest) {
        alphaTest->use();
        alphaTest->setUniformLocationWith1f(alphaTest->getUniformLocationForName(kUniformAlphaTestValue),
                                            alphaThreshold_);
        for (auto& entry : sprites)
            entry.first->setShaderProgram(alphaTest);
    }
    stencil_->visit();
    QuadBatcher::getInstance().flush();
    for (auto& entry : sprites)
        entry.first->setShaderProgram(entry.second.get());
}

void ClippingNode::visit()
{
    if (!visible_)
        return;
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (!stencil_ || stencilDepth >= stencilBits) {
        if (stencil_)
            log(1, "clipping: no stencil bit left (%d in use), children drawn unclipped", stencilDepth);
        // Without a stencil nothing is inside: only an inverted node shows its children.
        if (!stencil_ && !inverted_)
            return;
        Node::visit();
        return;
    }

    QuadBatcher::getInstance().flush();
    GLuint bit = 1u << stencilDepth;
    GLuint outer = bit - 1; // the bits of the clipping nodes around this one
    ++stencilDepth;
    glEnable(GL_STENCIL_TEST);
    glStencilMask(bit);

    // Clear this node's bit (to 1 when inverted) over the whole surface, drawing no colour.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_NEVER, inverted_ ? bit : 0, bit);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    MatrixStack& projection = MatrixStack::projection();
    MatrixStack& modelView = MatrixStack::modelView();
    projection.push();
    projection.loadIdentity();
    modelView.push();
    modelView.loadIdentity();
    drawSolidRect(Point(-1, -1), Point(1, 1), Color4F(1, 1, 1, 1));
    modelView.pop();
    projection.pop();

    // Where the stencil draws, flip the bit to "inside" (1, or 0 when inverted).
    glStencilFunc(GL_NEVER, inverted_ ? 0 : bit, bit);
    modelView.push();
    transform();
    drawStencil();
    QuadBatcher::getInstance().flush();
    modelView.pop();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Children draw where this bit and every outer bit are set.
    glStencilMask(0);
    glStencilFunc(GL_EQUAL, bit | outer, bit | outer);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    Node::visit();
    QuadBatcher::getInstance().flush();

    --stencilDepth;
    if (stencilDepth == 0) {
        glDisable(GL_STENCIL_TEST);
        glStencilMask(~0u);
    } else {
        glStencilMask(outer);
        glStencilFunc(GL_EQUAL, outer, outer);
    }
}

} // namespace engine

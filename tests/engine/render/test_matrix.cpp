// The model-view stack's affine step gives what the full 4x4 product gives, on the 2D and the 3D
// projections' matrices, so nodes draw at the same pixels through either.
#include "engine/render/Matrix.h"

#include <gtest/gtest.h>

using engine::AffineTransform;
using engine::Mat4;
using engine::MatrixStack;

TEST(MatrixStack, TheAffineStepEqualsTheFullProduct)
{
    const Mat4 tops[] = {
        Mat4::identity(),
        Mat4::ortho(0, 960, 0, 640, -1024, 1024),
        Mat4::lookAt(480, 320, 554.3f, 480, 320, 0, 0, 1, 0),
        Mat4::perspective(60, 1.5f, 0.1f, 1500) * Mat4::lookAt(480, 320, 554.3f, 480, 320, 0, 0, 1, 0),
    };
    const AffineTransform steps[] = {
        AffineTransform::make(1, 0, 0, 1, 0, 0),
        AffineTransform::make(1, 0, 0, 1, 123.5f, -7.25f),
        AffineTransform::make(0.8660254f, -0.5f, 0.5f, 0.8660254f, 31.7f, 402.1f), // turned 30 degrees
        AffineTransform::make(-2.5f, 0, 0, 0.125f, -16, 8),                       // flipped and scaled
    };
    MatrixStack& stack = MatrixStack::modelView();
    for (const Mat4& top : tops)
        for (const AffineTransform& step : steps) {
            stack.push();
            stack.load(top);
            stack.multiplyAffine(step);
            Mat4 affine = stack.top();
            stack.load(top);
            stack.multiply(Mat4::fromAffine(step));
            Mat4 full = stack.top();
            stack.pop();
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(affine.m[i], full.m[i]) << "element " << i;
        }
}

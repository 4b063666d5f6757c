// 4x4 matrices (column-major, as GL takes them) and the projection and model-view matrix stacks.
#pragma once

#include "engine/base/Geometry.h"

#include <cstddef>
#include <vector>

namespace engine {

struct Mat4 {
    float m[16];

    static Mat4 identity();
    static Mat4 ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
    // fovY in degrees.
    static Mat4 perspective(float fovY, float aspect, float nearZ, float farZ);
    static Mat4 lookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                       float upX, float upY, float upZ);
    static Mat4 fromAffine(const AffineTransform& t);

    // this * o (o applied first).
    Mat4 operator*(const Mat4& o) const;
    bool operator==(const Mat4& o) const;
};

class MatrixStack {
public:
    static MatrixStack& projection();
    static MatrixStack& modelView();

    void push();
    void pop();
    void loadIdentity();
    void load(const Mat4& matrix);
    // top = top * matrix
    void multiply(const Mat4& matrix);
    // top = top * Mat4::fromAffine(t), without the products by the constant zeros and ones (the
    // same values as the full product; the frame path takes one per node).
    void multiplyAffine(const AffineTransform& t);
    const Mat4& top() const { return stack_.back(); }
    size_t depth() const { return stack_.size(); }

private:
    MatrixStack();
    std::vector<Mat4> stack_;
};

} // namespace engine

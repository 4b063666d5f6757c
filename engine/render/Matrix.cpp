// Matrix arithmetic and the two matrix stacks.
#include "engine/render/Matrix.h"

#include <cmath>
#include <cstring>

namespace engine {

Mat4 Mat4::identity()
{
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

Mat4 Mat4::ortho(float l, float r, float b, float t, float n, float f)
{
    // Maps l..r, b..t and the depths -n..-f onto -1..1. With l = 0 and r = 800, m[0] is 0.0025 and
    // m[12] is -1, so x = 800 lands on 1. Equal opposite bounds divide by zero.
    Mat4 o = identity();
    o.m[0] = 2 / (r - l);
    o.m[5] = 2 / (t - b);
    o.m[10] = -2 / (f - n);
    o.m[12] = -(r + l) / (r - l);
    o.m[13] = -(t + b) / (t - b);
    o.m[14] = -(f + n) / (f - n);
    return o;
}

Mat4 Mat4::perspective(float fovY, float aspect, float n, float f)
{
    const float pi = 3.14159265358979f;
    // Half the angle in radians, hence 360: a fovY of 90 gives a cot of 1.
    float cot = 1.0f / std::tan(fovY * pi / 360.0f);
    Mat4 p{};
    p.m[0] = cot / aspect;
    p.m[5] = cot;
    p.m[10] = (f + n) / (n - f);
    // Puts -z into w, so the divide by w shrinks distant points; m[15] has to stay 0 for that.
    // With n = 1 and f = 3, z = -1 ends at depth -1 and z = -3 at 1.
    p.m[11] = -1;
    p.m[14] = 2 * f * n / (n - f);
    return p;
}

Mat4 Mat4::lookAt(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz)
{
    // The eye must differ from the centre and up must not be parallel to the view direction, or a
    // length below is 0 and the matrix fills with NaN.
    float fx = cx - ex, fy = cy - ey, fz = cz - ez;
    float fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    fx /= fl, fy /= fl, fz /= fl;
    // s = f x up, u = s x f
    float sx = fy * uz - fz * uy, sy = fz * ux - fx * uz, sz = fx * uy - fy * ux;
    float sl = std::sqrt(sx * sx + sy * sy + sz * sz);
    sx /= sl, sy /= sl, sz /= sl;
    float vx = sy * fz - sz * fy, vy = sz * fx - sx * fz, vz = sx * fy - sy * fx;
    Mat4 r = identity();
    r.m[0] = sx, r.m[4] = sy, r.m[8] = sz;
    r.m[1] = vx, r.m[5] = vy, r.m[9] = vz;
    r.m[2] = -fx, r.m[6] = -fy, r.m[10] = -fz;
    // The translation is the rotated negative eye position, so the eye itself maps to the origin.
    r.m[12] = -(sx * ex + sy * ey + sz * ez);
    r.m[13] = -(vx * ex + vy * ey + vz * ez);
    r.m[14] = fx * ex + fy * ey + fz * ez;
    return r;
}

Mat4 Mat4::fromAffine(const AffineTransform& t)
{
    Mat4 r = identity();
    r.m[0] = t.a, r.m[1] = t.b;
    r.m[4] = t.c, r.m[5] = t.d;
    r.m[12] = t.tx, r.m[13] = t.ty;
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const
{
    Mat4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[k * 4 + row] * o.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    return r;
}

bool Mat4::operator==(const Mat4& o) const
{
    // Bitwise, so 0 and -0 compare as different.
    return std::memcmp(m, o.m, sizeof m) == 0;
}

MatrixStack::MatrixStack() : stack_{Mat4::identity()} {}

MatrixStack& MatrixStack::projection()
{
    static MatrixStack* stack = new MatrixStack(); // lives for the process
    return *stack;
}

MatrixStack& MatrixStack::modelView()
{
    static MatrixStack* stack = new MatrixStack(); // lives for the process
    return *stack;
}

void MatrixStack::push()
{
    // May reallocate, which leaves references from an earlier top() dangling.
    stack_.push_back(stack_.back());
}

void MatrixStack::pop()
{
    // The bottom matrix stays, so back() is valid in every other method; a surplus pop does
    // nothing.
    if (stack_.size() > 1)
        stack_.pop_back();
}

void MatrixStack::loadIdentity()
{
    stack_.back() = Mat4::identity();
}

void MatrixStack::load(const Mat4& matrix)
{
    stack_.back() = matrix;
}

void MatrixStack::multiply(const Mat4& matrix)
{
    stack_.back() = stack_.back() * matrix;
}

void MatrixStack::multiplyAffine(const AffineTransform& t)
{
    float* m = stack_.back().m;
    for (int row = 0; row < 4; ++row) {
        // Both old values are saved first, as the translation line still needs them after the two
        // columns are overwritten.
        float x = m[row], y = m[4 + row];
        // The third column (0, 0, 1, 0) keeps the third column of the top.
        m[row] = x * t.a + y * t.b;
        m[4 + row] = x * t.c + y * t.d;
        m[12 + row] = x * t.tx + y * t.ty + m[12 + row];
    }
}

} // namespace engine

// The scaling projection delegate.
#include "scene/XScaleDirectorDelegate.h"

#include "engine/render/Matrix.h"

// Builds the director's matrices with an eye distance scaled by one global factor.
// updateDirectorScaleFactor stores the factor and then has the installed delegate rebuild.
// updateProjection reads the factor on each run, so it must be stored first.
float _DirectorScaleFactor = 1.0f;

XScaleDirectorDelegate* XScaleDirectorDelegate::create()
{
    return new XScaleDirectorDelegate(); // never freed: the director keeps a plain pointer
}

void XScaleDirectorDelegate::updateProjection()
{
    engine::Director* director = engine::Director::getInstance();
    engine::Size size = director->getWinSize();
    float w = size.width, h = size.height;
    // The plane z = 0 lies halfway to the far plane at any positive factor: an eye distance of 500
    // and factor 2 give z = 1000 and far 2000.
    float z = director->getZEye() * _DirectorScaleFactor;
    float aspect = h > 0 ? w / h : 1;
    engine::MatrixStack& projection = engine::MatrixStack::projection();
    projection.loadIdentity();
    projection.multiply(engine::Mat4::perspective(60, aspect, 0.1f, 2 * z));
    engine::MatrixStack& modelView = engine::MatrixStack::modelView();
    modelView.loadIdentity();
    modelView.multiply(engine::Mat4::lookAt(w / 2, h / 2, z, w / 2, h / 2, 0, 0, 1, 0));
}

void updateDirectorScaleFactor(float factor)
{
    _DirectorScaleFactor = factor;
    if (engine::DirectorDelegate* delegate = engine::Director::getInstance()->getDelegate())
        delegate->updateProjection();
}

// The toon cloud's curves and the cartoon explosion.
#include "scene/XToonCloud.h"

#include "engine/base/Log.h"

XToonCloud* XToonCloud::create(const char* plistFile)
{
    return engine::createWith<XToonCloud>([&](XToonCloud* cloud) { return cloud->initWithFile(plistFile); });
}

XToonCloud::~XToonCloud() = default;

bool XToonCloud::updateParticleSize(engine::Particle* particle, float)
{
    if (!particle)
        return true;
    // The size is worked out afresh from startSize, so nothing builds up between calls: at e = 0.5
    // a start size of 10 gives 5.48375.
    double e = getElapsed();
    if (e <= 0.05)
        particle->size = static_cast<float>(particle->startSize * (e * e + 19.35 * e));
    else if (e <= 0.65)
        particle->size = static_cast<float>(particle->startSize * (e + 0.048375));
    return true;
}

bool XToonCloud::updateParticleSpeed(engine::Particle* particle, float)
{
    if (!particle)
        return true;
    float e = getElapsed();
    // Derived from startSpeed rather than the current speed; at e = 0.5 the factor is 0.45.
    particle->speed = particle->startSpeed * (e * -0.9f + 0.9f);
    return true;
}

engine::Node* XParticleEffectGenerator::getCartoonExplodeEffectEmitter()
{
    engine::Node* holder = engine::Node::create();
    XToonCloud* cloud = XToonCloud::create("toonCloud.plist");
    if (!cloud) {
        engine::log(1, "XParticleEffectGenerator: toonCloud.plist cannot be loaded, the explosion is empty");
        return holder;
    }
    cloud->setAutoRemoveOnFinish(true);
    cloud->setPosition(engine::Point(0, 0));
    // Set after the load, so these colours replace those read from the description.
    cloud->setStartColor(engine::Color4F(1.0f, 0.5f, 0.3f, 1.0f));
    cloud->setEndColor(engine::Color4F(0.8f, 0.3f, 0.1f, 0.5f));
    holder->addChild(cloud, 2);
    return holder;
}

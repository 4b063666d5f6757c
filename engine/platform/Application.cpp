// The shared application.
#include "engine/platform/Application.h"

#include "engine/platform/Director.h"

#include <cstdlib>
#include <cstring>

namespace engine {

namespace {
// Keeps the process-wide pointer to the application, which the constructor sets and the destructor
// clears, and answers the launch, language and platform queries. The pointer does not own the
// object.
Application* sharedApp = nullptr;
} // namespace

Application::Application()
{
    sharedApp = this;
}

Application::~Application()
{
    // An older application destroyed after a newer one was made must not clear the newer one's
    // registration.
    if (sharedApp == this)
        sharedApp = nullptr;
}

Application* Application::sharedApplication()
{
    return sharedApp;
}

int Application::run()
{
    // A process-style exit code: 0 when launch succeeded, 1 when it was aborted.
    return applicationDidFinishLaunching() ? 0 : 1;
}

void Application::setAnimationInterval(double interval)
{
    Director::getInstance()->setAnimationInterval(interval);
}

LanguageType Application::getCurrentLanguage()
{
    const char* lang = std::getenv("LANG");
    if (!lang)
        return LanguageType::English;
    static const struct {
        const char* prefix;
        LanguageType type;
    } known[] = {{"zh", LanguageType::Chinese}, {"fr", LanguageType::French},  {"it", LanguageType::Italian},
                 {"de", LanguageType::German},  {"es", LanguageType::Spanish}, {"ru", LanguageType::Russian},
                 {"ko", LanguageType::Korean},  {"ja", LanguageType::Japanese}};
    // Only the first two letters count, so "fr_CA.UTF-8" gives French; anything unlisted falls
    // through to English.
    for (const auto& k : known)
        if (std::strncmp(lang, k.prefix, 2) == 0)
            return k.type;
    return LanguageType::English;
}

TargetPlatform Application::getTargetPlatform()
{
    return TargetPlatform::Linux;
}

} // namespace engine

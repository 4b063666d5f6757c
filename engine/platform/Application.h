// The application protocol: the hooks through which the engine tells the game about launch and
// lifecycle changes, and the process-wide shared application.
#pragma once

namespace engine {

enum class LanguageType { English = 0, Chinese, French, Italian, German, Spanish, Russian, Korean, Japanese };
enum class TargetPlatform { Linux = 0, Android = 1 };

class Application {
public:
    // The new application becomes the shared one.
    Application();
    virtual ~Application();

    // Launch: the director is configured and the game starts. Returns false to abort.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    virtual void setAnimationInterval(double interval);
    virtual LanguageType getCurrentLanguage();
    virtual TargetPlatform getTargetPlatform();

    // The host stopped or destroyed the activity; empty by default.
    virtual void applicationDidStop() {}
    virtual void applicationWillBeDestroyed() {}

    static Application* sharedApplication();
    // Runs the launch hook; the frame loop itself is driven by the host's render calls.
    int run();

private:
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
};

} // namespace engine

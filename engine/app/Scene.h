// The scene interface: everything the application runs inside its frame loop
// is a qel::Scene. Its virtual operations are called only by the
// application, on the main thread.
#pragma once

#include <cstdint>

namespace qel {

class Application;

class Scene
{
public:
    virtual ~Scene() = default;

    virtual const char* GetName() const = 0;
    virtual const char* GetDescription() const { return ""; }
    virtual const char* GetHowToPlayText() const { return ""; }
    // Packed 0xRRGGBB.
    virtual std::uint32_t GetAccentColor() const { return kDefaultAccentColor; }
    virtual void OnEnter() {}
    virtual void OnExit() {}
    virtual void OnRestart();
    virtual void OnQualityChanged() {}
    // False keeps the window open.
    virtual bool OnCloseRequested() { return true; }
    // Work the scene runs across frames (an import): a frame limit from the
    // command line waits for it, so a run ends with its outcome.
    virtual bool WorkRunning() const { return false; }
    // How long the frame loop may wait for input or a wake before this
    // scene's next frame, in seconds: 0, the default, draws it at once (a
    // game runs every frame); kWaitForEvents (EventWait.h) rests until
    // something happens.
    virtual double IdleWaitSeconds() const { return 0.0; }
    // dt in seconds, at most 0.1.
    virtual void OnUpdate(float dt) { (void)dt; }
    virtual void OnRender() {}
    // True when OnRender draws only into targets of the scene's own, never
    // into the window's framebuffer (the editor's viewport): the window then
    // shows the interface alone, kept between frames and drawn again only
    // where it changed.
    virtual bool ShowsOnlyInterface() const { return false; }
    virtual void OnUI() {}
    virtual void OnDevToolsUI() {}

    // Null while the scene is constructed; set by the program entry before
    // the application takes the scene.
    Application* app = nullptr;

    static constexpr std::uint32_t kDefaultAccentColor = 0x5FBF6A;
};

} // namespace qel

// The Welcome and Controls windows: the quick start's steps and the key
// tables, each a modal the Help menu opens. Owns whether each is open.
#pragma once

namespace qel {

class Application;

class HelpWindows
{
public:
    // The fonts of `app` and its "show at start" setting.
    void DrawWelcome(Application& app);
    void DrawControls();

    bool welcomeOpen = false;
    bool controlsOpen = false;
};

} // namespace qel

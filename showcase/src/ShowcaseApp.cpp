// QelShowcase's configuration and scene list.
#include "ShowcaseApp.h"

#include "DodgeScene.h"
#include "MeadowScene.h"
#include "StressScene.h"
#include "app/Application.h"

#include <memory>

namespace qel::showcase {

namespace {

void Add(Application& app, std::unique_ptr<Scene> scene)
{
    // The scene gets its application pointer before it joins the list; scene code checks this
    // pointer and falls back when it is null.
    scene->app = &app;
    app.scenes.push_back(std::move(scene));
}

} // namespace

AppConfig ShowcaseConfig(int argc, char** argv)
{
    AppConfig config;
    config.title = "Qel Engine";
    config.showHome = true;
    config.showMenus = true;
    config.argc = argc;
    config.argv = argv;
    config.variant = AppVariant::Showcase;
    return config;
}

void AddShowcaseScenes(Application& app)
{
    // The push order here is the order of app.scenes.
    Add(app, std::make_unique<MeadowScene>());
    Add(app, std::make_unique<DodgeScene>());
    Add(app, std::make_unique<StressScene>());
}

} // namespace qel::showcase

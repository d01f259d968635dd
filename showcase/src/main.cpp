// QelShowcase's entry: the demo launcher with its three games.
#include "ShowcaseApp.h"
#include "core/Application.h"
#include "core/Log.h"

#include <csignal>
#include <exception>

int main(int argc, char** argv)
{
    // A closed pipe on stdout must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        qel::Application app(qel::showcase::ShowcaseConfig(argc, argv));
        qel::showcase::AddShowcaseScenes(app);
        app.Run();
    } catch (const std::exception& e) {
        qel::ShowStartupError(e.what());
        return 1;
    }
    return 0;
}

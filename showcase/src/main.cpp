// QelShowcase's entry: the demo launcher with its three games.
#include "ShowcaseApp.h"
#include "app/Application.h"

#include <csignal>
#include <memory>

int main(int argc, char** argv)
{
    // A closed pipe on stdout must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    return qel::RunApplication([&] {
        auto app = std::make_unique<qel::Application>(qel::showcase::ShowcaseConfig(argc, argv));
        qel::showcase::AddShowcaseScenes(*app);
        return app;
    });
}

// QelEngine's entry: the editor, or the runtime of an exported game.
#include "core/Log.h"

#include <csignal>

int main()
{
    // A closed pipe on stdout must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    qel::LogInfo("Qel Engine");
    return 0;
}

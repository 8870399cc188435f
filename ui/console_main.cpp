// timedisplay: the installer for scripts and shells. One more view in front of the same
// controller as the window's.
#include "patch/text_limits.h"
#include "ui/console_arguments.h"
#include "ui/console_commands.h"
#include "ui/console_output.h"

int main(int argc, char** argv) {
    prepareConsoleProcess();
    ConsoleRequest request;
    char problem[kTextBufferSize] = {};
    if (!parseArguments(argc, argv, &request, problem))
        return finishConsoleOutput(usageError(problem));
    return finishConsoleOutput(runConsoleCommand(request));
}

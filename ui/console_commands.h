// What each command of the console program does, once its arguments are read.
#pragma once

#include "ui/console_arguments.h"

// Runs the request and returns its exit code; what it has to say goes to stdout and stderr.
int runConsoleCommand(const ConsoleRequest& request);

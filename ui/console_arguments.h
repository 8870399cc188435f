// timedisplay's command line: what it asks for, and the help text that says how to ask.
#pragma once

#include <cstdio>

enum class ConsoleCommand { Help, Version, Status, Install, Remove, Locate };

struct ConsoleRequest {
    ConsoleCommand command = ConsoleCommand::Help;
    const char* path = nullptr;   // PATH, when given
    const char* prefix = nullptr; // --prefix DIR, when given
};

// Reads argv into request; false on bad usage, with problem (kTextBufferSize bytes) saying why.
bool parseArguments(int argc, char** argv, ConsoleRequest* request, char* problem);

void printHelp(FILE* out);

#ifndef _WIN32
// The Wine prefixes searched without PATH, one place a line, each line indented.
void printPlacesSearched(FILE* out, const char* indent);
#endif

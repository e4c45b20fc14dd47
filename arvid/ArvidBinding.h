#pragma once
// Binds the two Arvid libraries of the Arvid main directory.
#include <string>

#include "arvid/ArvidApi.h"
#include "platform/Module.h"

// The two libraries once loaded, and their entry points.
struct ArvidModules {
  platform::ModuleHandle hlModule = nullptr;
  platform::ModuleHandle llModule = nullptr;
  ArvidApi Api;
};

// True when both libraries of mainDir loaded and every entry point was found; otherwise whatever
// was loaded stays loaded in modules, for the caller to free.
bool BindArvidLibraries(const std::string& mainDir, ArvidModules& modules);

#pragma once
// The two libraries bound as Lumbra binds them: loaded from the Arvid main directory, every one
// of the 73 names looked up, the ones Lumbra calls with their real types.
#include <string>

#include "arvid/ArvidApi.h"

namespace arvidsim::testing {

struct ArvidLibraries {
  void* high = nullptr;    // Avdhlapi.dll
  void* driver = nullptr;  // Avdapi.dll
  ArvidApi api;
  std::string missing;  // the first name not found, or the library that did not load
};

ArvidLibraries BindArvidLibraries(const std::string& mainDir);

}  // namespace arvidsim::testing

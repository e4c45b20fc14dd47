/*
 * Wraps the dlopen family and keeps the text of the latest failure per thread, so one thread's
 * failed load does not overwrite another's message.
 */
#include "platform/Module.h"

#include <dlfcn.h>

namespace platform {

namespace {
thread_local std::string lastError;

void NoteError() {
  const char* text = dlerror();
  lastError = text ? text : "";
}
}  // namespace

ModuleHandle LoadModule(const std::string& path) {
  ModuleHandle module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) NoteError();
  return module;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  if (!module) return nullptr;
  // Drops any older pending error, so NoteError records this lookup's.
  dlerror();
  void* symbol = dlsym(module, name);
  if (!symbol) NoteError();
  return symbol;
}

void FreeModule(ModuleHandle module) {
  if (module) dlclose(module);
}

std::string LastModuleError() { return lastError; }

}  // namespace platform

#pragma once
// Shared objects loaded at run time (dlopen with RTLD_NOW, so a missing symbol of the library's
// own dependencies fails the load instead of a later call).
#include <string>

namespace platform {

using ModuleHandle = void*;

ModuleHandle LoadModule(const std::string& path);       // nullptr when it does not load
void* ModuleSymbol(ModuleHandle module, const char* name);  // nullptr when absent
void FreeModule(ModuleHandle module);
std::string LastModuleError();                           // dlerror() text of the last failure

}  // namespace platform

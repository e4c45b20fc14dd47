/*
 * Loads both libraries from the main directory and resolves their entry points in two passes. The
 * first pass looks up the complete name lists, the second fills the typed pointers of the API
 * table. Both passes report into one missing string, which stays empty only if everything was
 * found, so callers check it before using a pointer.
 */
#include "tests/arvidsim/ArvidLibraries.h"

#include "arvidsim/EntryPoints.h"
#include "platform/Module.h"

namespace arvidsim::testing {

namespace {

template <class Fn>
void Take(void* module, const char* name, Fn* slot, std::string* missing) {
  // Only the first failure is recorded, while the slot is set in either case and becomes null for
  // a name not found.
  void* symbol = platform::ModuleSymbol(module, name);
  if (!symbol && missing->empty()) *missing = name;
  *slot = reinterpret_cast<Fn>(symbol);
}

}  // namespace

ArvidLibraries BindArvidLibraries(const std::string& mainDir) {
  ArvidLibraries libs;
  libs.high = platform::LoadModule(mainDir + "Avdhlapi.dll");
  libs.driver = platform::LoadModule(mainDir + "Avdapi.dll");
  if (!libs.high || !libs.driver) {
    // Returns before any lookup, leaving the loader's error text in missing in place of a name.
    libs.missing = platform::LastModuleError();
    return libs;
  }
  for (std::string_view name : kHighLevelEntryPoints) {
    // The address is thrown away; this pass also covers the names that have no slot in ArvidApi.
    void* unused = nullptr;
    Take(libs.high, std::string(name).c_str(), &unused, &libs.missing);
  }
  for (std::string_view name : kDriverEntryPoints) {
    void* unused = nullptr;
    Take(libs.driver, std::string(name).c_str(), &unused, &libs.missing);
  }
  ArvidApi& a = libs.api;
  std::string* m = &libs.missing;
  // Fn is deduced from the slot, so each symbol takes the type declared in ArvidApi; the name
  // string and the member must agree, as the compiler cannot compare them.
  Take(libs.high, "AvdOpenTape", &a.AvdOpenTape, m);
  Take(libs.high, "AvdCloseTape", &a.AvdCloseTape, m);
  Take(libs.high, "AvdSearchPath", &a.AvdSearchPath, m);
  Take(libs.high, "AvdOpenDirectory", &a.AvdOpenDirectory, m);
  Take(libs.high, "AvdGetNextFile", &a.AvdGetNextFile, m);
  Take(libs.high, "AvdCloseDirectory", &a.AvdCloseDirectory, m);
  Take(libs.high, "AvdShow", &a.AvdShow, m);
  Take(libs.driver, "AvdInstall", &a.AvdInstall, m);
  Take(libs.driver, "AvdOpen", &a.AvdOpen, m);
  Take(libs.driver, "AvdClose", &a.AvdClose, m);
  Take(libs.driver, "AvdDeInstall", &a.AvdDeInstall, m);
  Take(libs.driver, "AvdRead", &a.AvdRead, m);
  Take(libs.driver, "AvdReadEnd", &a.AvdReadEnd, m);
  Take(libs.driver, "AvdGetCDPB", &a.AvdGetCDPB, m);
  Take(libs.driver, "AvdSetCDPB", &a.AvdSetCDPB, m);
  Take(libs.driver, "AvdIsTape", &a.AvdIsTape, m);
  Take(libs.driver, "AvdGetTape", &a.AvdGetTape, m);
  Take(libs.driver, "AvdResetTape", &a.AvdResetTape, m);
  Take(libs.driver, "AvdIdentify", &a.AvdIdentify, m);
  Take(libs.driver, "AvdGetPTLength", &a.AvdGetPTLength, m);
  Take(libs.driver, "AvdSetPT", &a.AvdSetPT, m);
  Take(libs.driver, "AvdSetVCR", &a.AvdSetVCR, m);
  Take(libs.driver, "AvdPowerOn", &a.AvdPowerOn, m);
  Take(libs.driver, "AvdEject", &a.AvdEject, m);
  return libs;
}

}  // namespace arvidsim::testing

#pragma once
// Binds the two Arvid libraries from the Arvid main directory into Global.Api.

// 0 when both libraries loaded and every entry point was found; otherwise 1, ArvidMissing is set
// and whatever was loaded stays loaded.
int BindArvidLibraries();

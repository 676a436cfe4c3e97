#pragma once
// Shared libraries the application calls through stubs of its own (LazyLibraries.cmake): the
// dynamic loader does not map them before main(); they are loaded at the first call into one of
// them, on the calling thread, or earlier with loadInBackground(). Without the stubs (a machine
// other than x86-64) the loader has mapped them already and both functions do nothing.

namespace brivel::LazyLibraries {

// Loads the libraries on a thread of its own, unless they are loaded or loading already.
void loadInBackground();

// Whether the libraries are loaded and every stub goes straight to its function.
bool loaded();

}  // namespace brivel::LazyLibraries

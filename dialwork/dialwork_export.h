#pragma once

// Marks the plug-in's entry points for export; everything else stays hidden.
// Hosts never link against the library, they look the names up, so nothing
// needs importing.
#if defined(agsdialwork_EXPORTS)
#if defined(_WIN32)
#define DIALWORK_EXPORT __declspec(dllexport)
#else
#define DIALWORK_EXPORT __attribute__((visibility("default")))
#endif
#else
#define DIALWORK_EXPORT
#endif

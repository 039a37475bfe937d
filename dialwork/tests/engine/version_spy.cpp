// A stand-in for the plug-in that writes down the interface version the engine
// passes, then hands every call on to the real plug-in. Built as
// libagsdialwork.so in a folder of its own; the environment says where the
// real one is (DIALWORK_SPY_PLUGIN) and where the version goes
// (DIALWORK_SPY_VERSION_FILE).

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>

#include "plugin_loader.h"

namespace {

const dialwork::EntryPoints* g_real = nullptr;

const dialwork::EntryPoints& real()
{
    if (g_real == nullptr) {
        const char* path = std::getenv("DIALWORK_SPY_PLUGIN");
        try {
            static const dialwork::EntryPoints kEntry
                = dialwork::loadEntryPoints(path != nullptr ? path : "");
            g_real = &kEntry;
        } catch (const std::exception& error) {
            std::cerr << "version spy: " << error.what() << '\n';
            std::abort();
        }
    }
    return *g_real;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const char* AGS_GetPluginName()
{
    return real().getPluginName();
}

__attribute__((visibility("default"))) int AGS_PluginV2()
{
    return real().pluginV2();
}

__attribute__((visibility("default"))) void AGS_EngineStartup(dialwork::AgsEngine* engine)
{
    if (const char* file = std::getenv("DIALWORK_SPY_VERSION_FILE")) {
        std::ofstream(file) << engine->version << '\n';
    }
    real().engineStartup(engine);
}
}

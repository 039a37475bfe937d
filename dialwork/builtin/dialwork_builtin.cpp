// Dialwork compiled into an AGS engine, for engines that cannot load plug-in
// files (the Web and iOS ports) or that are built from source anyway. The
// engine looks a game's plug-in "agsdialwork" up among its built-in ones when
// no file of that name loads.
//
// This file is compiled inside the engine's build: the engine's own header
// gives the record it keeps for a built-in plug-in, whose name is one of the
// engine's string objects.
#include <cstdint>

#include "util/string.h"

#include "plugin/plugin_builtin.h"

#include "plugin.h"

// Set up in the engine's start-up code; called before the game's plug-ins are
// looked for. There is one such slot: an engine with other built-in plug-ins
// defines DIALWORK_BUILTIN_NO_AUTO_REGISTER and calls
// dialworkRegisterBuiltin() from its own callback.
void engine_set_pre_init_callback(void (*callback)());

void dialworkRegisterBuiltin();

namespace {

void startDialwork(IAGSEngine* engine)
{
    // The engine's interface object is the one the plug-in file would get.
    dialwork::builtin::AGS_EngineStartup(reinterpret_cast<dialwork::AgsEngine*>(engine));
}

} // namespace

void dialworkRegisterBuiltin()
{
    InbuiltPluginDetails details{};
    details.filename = "agsdialwork";
    details.engineStartup = startDialwork;
    pl_register_builtin_plugin(details);
}

#if !defined(DIALWORK_BUILTIN_NO_AUTO_REGISTER)
namespace {

// The slot is a plain pointer, set before main() whatever the order of the
// engine's own static initialisation.
const bool g_registered = [] {
    engine_set_pre_init_callback(dialworkRegisterBuiltin);
    return true;
}();

} // namespace
#endif

#pragma once

#include <cstdint>

// The two interface objects an AGS host hands to a plug-in, declared as far as
// Dialwork uses them. Each starts with its table of operations, then the
// interface version. Only the slot order matters, so slots Dialwork never
// calls are placeholders. There is no virtual destructor: the host's table has
// none, and one would shift every slot. The classes have external linkage on
// purpose: a class with no implementation in view in an internal-linkage scope
// invites the compiler to devirtualise calls into the host.

#if defined(_WIN32) && !defined(_WIN64)
#define DIALWORK_HOST_CALL __stdcall
#else
#define DIALWORK_HOST_CALL
#endif

namespace dialwork {

class AgsEngine {
public:
    // Ends the game with the message; not expected to return.
    virtual void DIALWORK_HOST_CALL abortGame(const char* message) = 0;
    virtual void DIALWORK_HOST_CALL unusedSlot1() = 0;
    virtual void DIALWORK_HOST_CALL registerScriptFunction(const char* name, void* address) = 0;

    std::int32_t version = 0;

protected:
    ~AgsEngine() = default;
};

class AgsEditor {
public:
    virtual void DIALWORK_HOST_CALL unusedSlot0() = 0;
    virtual void DIALWORK_HOST_CALL unusedSlot1() = 0;
    // The editor keeps the text by its address until it is unregistered.
    virtual void DIALWORK_HOST_CALL registerScriptHeader(const char* header) = 0;
    virtual void DIALWORK_HOST_CALL unregisterScriptHeader(const char* header) = 0;

    std::int32_t version = 0;

protected:
    ~AgsEditor() = default;
};

} // namespace dialwork

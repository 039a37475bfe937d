// A 32-bit Windows host as the AGS engine and editor are built: interface
// operations are __stdcall with the object pushed first, and every call into
// the plug-in is a plain cdecl call from code that assumes nothing about the
// stack beyond 4-byte alignment. The host here is laid out by hand and calls
// through a thunk that checks what the callee must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "clock_hands_cases.h"
#include "fake_host.h"
#include "plugin_fixture.h"

// checkedCdeclCall(function, args, count, misalignment, damage): pushes the
// arguments so that the stack pointer at the call is `misalignment` (0, 4, 8
// or 12) past a 16-byte boundary, calls the function, and returns its result.
// `damage` gets a bit for each thing the callee failed to keep: 1 ebx, 2 esi,
// 4 edi, 8 the stack pointer (a cdecl callee leaves the arguments to the
// caller).
extern "C" std::int32_t checkedCdeclCall(const void* function, const std::int32_t* args,
                                         std::int32_t count, std::int32_t misalignment,
                                         std::int32_t* damage);

__asm__(R"(
    .text
    .globl _checkedCdeclCall
_checkedCdeclCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 16(%ebp), %ecx
    shll $2, %ecx
    movl %esp, %eax
    subl %ecx, %eax
    subl $32, %eax
    andl $-16, %eax
    addl 20(%ebp), %eax
    addl %ecx, %eax
    movl %eax, %esp
    movl %esp, -16(%ebp)
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl $0x5EB5EB5E, %ebx
    movl $0x5E15E15E, %esi
    movl $0xED1ED1ED, %edi
    call *8(%ebp)
    xorl %ecx, %ecx
    cmpl $0x5EB5EB5E, %ebx
    je 3f
    orl $1, %ecx
3:  cmpl $0x5E15E15E, %esi
    je 4f
    orl $2, %ecx
4:  cmpl $0xED1ED1ED, %edi
    je 5f
    orl $4, %ecx
5:  movl 16(%ebp), %edx
    shll $2, %edx
    addl %esp, %edx
    cmpl -16(%ebp), %edx
    je 6f
    orl $8, %ecx
6:  movl 24(%ebp), %edx
    movl %ecx, (%edx)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace dialwork::testing {
namespace {

// An interface object as the host lays it out: its table of operations, then
// the version, then what the host keeps for itself.
struct HostObject {
    HostObject(const void* const* operations, std::int32_t interfaceVersion);
    ~HostObject();
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

    const void* const* table;
    std::int32_t version;
    std::vector<HostCall> calls;
};

std::vector<const void*> g_hostObjects;

HostObject::HostObject(const void* const* operations, std::int32_t interfaceVersion)
    : table(operations), version(interfaceVersion)
{
    g_hostObjects.push_back(this);
}

HostObject::~HostObject()
{
    std::erase(g_hostObjects, this);
}

// Records the call if the operation was called on a live host object, as
// stdcall with the object first puts it; anything else fails the test.
void record(HostObject* self, HostCall call)
{
    if (std::find(g_hostObjects.begin(), g_hostObjects.end(), self) == g_hostObjects.end()) {
        ADD_FAILURE() << call.operation << " called on " << static_cast<const void*>(self)
                      << ", which is no interface object";
        return;
    }
    self->calls.push_back(std::move(call));
}

void __stdcall abortGame(HostObject* self, const char* message)
{
    record(self, {"AbortGame", message, message});
}
void __stdcall unusedSlot(HostObject* self)
{
    record(self, {"UnusedSlot", {}, nullptr});
}
void __stdcall registerScriptFunction(HostObject* self, const char* name, void* address)
{
    record(self, {"RegisterScriptFunction", name, address});
}
void __stdcall registerScriptHeader(HostObject* self, const char* header)
{
    record(self, {"RegisterScriptHeader", header, header});
}
void __stdcall unregisterScriptHeader(HostObject* self, const char* header)
{
    record(self, {"UnregisterScriptHeader", header, header});
}

const void* const kEngineTable[]
    = {reinterpret_cast<const void*>(&abortGame), reinterpret_cast<const void*>(&unusedSlot),
       reinterpret_cast<const void*>(&registerScriptFunction)};
const void* const kEditorTable[]
    = {reinterpret_cast<const void*>(&unusedSlot), reinterpret_cast<const void*>(&unusedSlot),
       reinterpret_cast<const void*>(&registerScriptHeader),
       reinterpret_cast<const void*>(&unregisterScriptHeader)};

// Calls the function as the host does; fails the test if it did not keep the
// stack and the callee-saved registers.
std::int32_t hostCall(const void* function, std::vector<std::int32_t> args,
                      std::int32_t misalignment = 4)
{
    std::int32_t damage = -1;
    const std::int32_t result = checkedCdeclCall(
        function, args.data(), static_cast<std::int32_t>(args.size()), misalignment, &damage);
    EXPECT_EQ(damage, 0) << "1 ebx, 2 esi, 4 edi, 8 stack pointer changed";
    return result;
}

std::int32_t address(const void* pointer)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <typename Function>
const void* entry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

class StdcallHostTest : public PluginTest {};

TEST_F(StdcallHostTest, EditorGetsItsHeaderThroughStdcallOperations)
{
    const EntryPoints& plugin = *s_plugin;
    HostObject editor(kEditorTable, 1);
    EXPECT_EQ(hostCall(entry(plugin.editorStartup), {address(&editor)}), 0);
    hostCall(entry(plugin.editorShutdown), {});

    ASSERT_EQ(editor.calls.size(), 2U);
    EXPECT_EQ(editor.calls[0].operation, "RegisterScriptHeader");
    EXPECT_EQ(editor.calls[0].text.size(), 264U);
    EXPECT_EQ(editor.calls[1].operation, "UnregisterScriptHeader");
    EXPECT_EQ(editor.calls[1].address, editor.calls[0].address);

    HostObject tooOld(kEditorTable, 0);
    EXPECT_EQ(hostCall(entry(plugin.editorStartup), {address(&tooOld)}), -1);
    EXPECT_TRUE(tooOld.calls.empty());
}

TEST_F(StdcallHostTest, HostQueriesKeepTheStack)
{
    const EntryPoints& plugin = *s_plugin;
    EXPECT_EQ(hostCall(entry(plugin.getPluginName), {}), address(plugin.getPluginName()));
    EXPECT_EQ(hostCall(entry(plugin.pluginV2), {}), 1);
    std::array<char, 16> buffer{"untouched"};
    EXPECT_EQ(hostCall(entry(plugin.editorSaveGame), {address(buffer.data()), 16}), 0);
    hostCall(entry(plugin.editorLoadGame), {address(buffer.data()), 16});
    EXPECT_STREQ(buffer.data(), "untouched");
}

TEST_F(StdcallHostTest, OldEngineIsAbortedThenGetsTheEightFunctions)
{
    const EntryPoints& plugin = *s_plugin;
    HostObject engine(kEngineTable, 2);
    hostCall(entry(plugin.engineStartup), {address(&engine)});

    ASSERT_EQ(engine.calls.size(), 9U);
    EXPECT_EQ(engine.calls[0].operation, "AbortGame");
    EXPECT_EQ(engine.calls[0].text, "Engine interface is too old, need newer version of AGS.");
    const char* const names[]
        = {"HourX", "HourY", "MinX", "MinY", "HourXs", "HourYs", "MinXs", "MinYs"};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(engine.calls[i + 1].operation, "RegisterScriptFunction");
        EXPECT_EQ(engine.calls[i + 1].text, names[i]);
        EXPECT_NE(engine.calls[i + 1].address, nullptr);
    }
}

// The engine calls script functions from code that keeps the stack only
// 4-byte aligned.
class StdcallHostScriptTest : public PluginTest,
                              public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(StdcallHostScriptTest, ScriptFunctionsGiveTheKnownTipsAtAnyStackAlignment)
{
    HostObject engine(kEngineTable, 26);
    hostCall(entry(s_plugin->engineStartup), {address(&engine)}, GetParam());
    ASSERT_EQ(engine.calls.size(), 8U);

    for (const ClockCase& c : kClockCases) {
        const void* function = nullptr;
        for (const HostCall& call : engine.calls) {
            if (call.text == c.function) {
                function = call.address;
            }
        }
        ASSERT_NE(function, nullptr) << c.function;
        const std::vector<std::int32_t> args(c.args.begin(), c.args.begin() + c.arity);
        EXPECT_EQ(hostCall(function, args, GetParam()), c.expected) << c;
    }
}

INSTANTIATE_TEST_SUITE_P(StackMisalignment, StdcallHostScriptTest, ::testing::Values(0, 4, 8, 12));

} // namespace
} // namespace dialwork::testing

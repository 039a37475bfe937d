# Dialwork built into an AGS engine. In the engine's CMake project, after its
# `ags` target exists (for example at the end of AGS's Engine/CMakeLists.txt):
#
#     include(/path/to/dialwork/builtin/dialwork-builtin.cmake)
#     dialwork_add_builtin(ags)
#
# The game then needs no agsdialwork plug-in file on any platform.

# Dialwork's sources: beside this file in the kit, one folder up in its own
# repository.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/clock_hands.cpp")
  set(DIALWORK_BUILTIN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
else()
  set(DIALWORK_BUILTIN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
endif()
set(DIALWORK_BUILTIN_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(dialwork_add_builtin target)
  set(dir "${DIALWORK_BUILTIN_SOURCE_DIR}")
  add_library(dialwork_builtin OBJECT
    "${DIALWORK_BUILTIN_DIR}/dialwork_builtin.cpp" "${dir}/plugin.cpp" "${dir}/clock_hands.cpp"
    "${dir}/exact_trig.cpp" "${dir}/x87_precision.cpp" "${dir}/properties_notice_stderr.cpp")
  target_include_directories(dialwork_builtin PRIVATE "${dir}")
  # The engine's headers and definitions, for the built-in plug-in record; an
  # object library links nothing itself.
  target_link_libraries(dialwork_builtin PRIVATE engine)
  set_target_properties(dialwork_builtin PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF)
  # Every floating-point step must round to double as in the plug-in files: no
  # fused multiply-add, no x87 excess precision.
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(dialwork_builtin PRIVATE -ffp-contract=off)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86)$")
      target_compile_options(dialwork_builtin PRIVATE -msse2 -mfpmath=sse)
    endif()
  elseif(MSVC)
    target_compile_options(dialwork_builtin PRIVATE /fp:precise)
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:dialwork_builtin>)
endfunction()

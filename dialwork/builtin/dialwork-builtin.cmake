# Dialwork built into an AGS engine. In the engine's CMake project, after its
# `ags` target exists (for example at the end of AGS's Engine/CMakeLists.txt):
#
#     include(/path/to/agsdialwork-<version>/builtin/dialwork-builtin.cmake)
#     dialwork_add_builtin(ags)
#
# The game then needs no agsdialwork plug-in file on any platform.
#
# Dialwork's own build includes this file too, for the floating-point options
# below: the plug-in files and the built-in route take them from one place.

include_guard(GLOBAL)
include(CheckCXXSymbolExists)

# Dialwork's sources: beside this file in the kit, one folder up in its own
# repository. Kept in global properties, not variables: the guard above skips
# every later include, and a variable set here is seen only in the folder
# that included the file first, while the functions below may be called from
# any folder.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/clock_hands.cpp")
  set_property(GLOBAL PROPERTY DIALWORK_BUILTIN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
else()
  set_property(GLOBAL PROPERTY DIALWORK_BUILTIN_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
endif()
set_property(GLOBAL PROPERTY DIALWORK_BUILTIN_DIR "${CMAKE_CURRENT_LIST_DIR}")

# dialwork_exact_fp_options(<variable>): the compile options under which every
# floating-point step of Dialwork's arithmetic rounds to double, as on every
# other build: no fused multiply-add, and no x87 excess precision.
#
# Whether the x87 unit would do the arithmetic is asked of the compiler, not
# of the processor's name, which toolchain files and 32-bit containers set
# loosely: 32-bit pointers and __i386__ or _M_IX86 defined, with the flags
# the build passes. WebAssembly has 32-bit pointers and no x87 unit.
function(dialwork_exact_fp_options variable)
  set(x87 OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT EMSCRIPTEN)
    check_cxx_symbol_exists(__i386__ "" DIALWORK_HAVE_I386)
    check_cxx_symbol_exists(_M_IX86 "" DIALWORK_HAVE_M_IX86)
    if(DIALWORK_HAVE_I386 OR DIALWORK_HAVE_M_IX86)
      set(x87 ON)
    endif()
  endif()
  set(options "")
  if(MSVC)
    list(APPEND options /fp:precise)
    if(x87)
      list(APPEND options /arch:SSE2)
    endif()
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    list(APPEND options -ffp-contract=off)
    if(x87)
      list(APPEND options -msse2 -mfpmath=sse)
    endif()
  endif()
  set(${variable} "${options}" PARENT_SCOPE)
endfunction()

# dialwork_add_builtin(<target>): compiles Dialwork into the engine program
# <target>, once per program (AGS links the engine into more than one program
# on some systems, such as an app bundle on macOS); Dialwork's objects get a
# library of their own for each.
function(dialwork_add_builtin target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "dialwork_add_builtin(${target}): there is no target ${target}")
  endif()
  get_target_property(already ${target} DIALWORK_BUILTIN)
  if(already)
    message(FATAL_ERROR "dialwork_add_builtin(${target}): Dialwork is already built into ${target}")
  endif()
  string(MAKE_C_IDENTIFIER "dialwork_builtin_${target}" library)
  set(base ${library})
  set(n 1)
  while(TARGET ${library})
    math(EXPR n "${n} + 1")
    set(library ${base}_${n})
  endwhile()
  get_property(dir GLOBAL PROPERTY DIALWORK_BUILTIN_SOURCE_DIR)
  get_property(builtin_dir GLOBAL PROPERTY DIALWORK_BUILTIN_DIR)
  add_library(${library} OBJECT
    "${builtin_dir}/dialwork_builtin.cpp" "${dir}/plugin.cpp" "${dir}/clock_hands.cpp"
    "${dir}/exact_trig.cpp" "${dir}/x87_precision.cpp" "${dir}/properties_notice_stderr.cpp")
  target_include_directories(${library} PRIVATE "${dir}")
  # The entry points stay in a namespace of their own, and the precision is
  # set when the engine starts Dialwork, not at the engine's own start.
  target_compile_definitions(${library} PRIVATE DIALWORK_BUILTIN)
  # The engine's headers and definitions, for the built-in plug-in record; an
  # object library links nothing itself.
  target_link_libraries(${library} PRIVATE engine)
  set_target_properties(${library} PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF)
  dialwork_exact_fp_options(options)
  target_compile_options(${library} PRIVATE ${options})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${library}>)
  set_target_properties(${target} PROPERTIES DIALWORK_BUILTIN ${library})
endfunction()

# cmake -DTOOL=<nm|objdump> -DMODE=<nm|objdump> -DFILE=<library> [-DVERSION=<version>] -P check_exports.cmake
# Fails unless the library exports exactly the eight AGS entry points, under
# their plain names, and (for a DLL) imports only from system DLLs and
# carries a version resource with the version.
cmake_policy(VERSION 3.25)
set(expected
  AGS_EditorLoadGame AGS_EditorProperties AGS_EditorSaveGame AGS_EditorShutdown
  AGS_EditorStartup AGS_EngineStartup AGS_GetPluginName AGS_PluginV2)

# names_after(<out> <text> <prefix regex>): what follows the prefix on each
# line of the text that starts with it.
function(names_after out text prefix)
  string(REGEX MATCHALL "${prefix}[^\n]+" entries "${text}")
  list(TRANSFORM entries REPLACE "^${prefix}" "")
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "nm")
  set(command "${TOOL}" -D --defined-only "${FILE}")
else()
  set(command "${TOOL}" -p "${FILE}")
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed on ${FILE}")
endif()

if(MODE STREQUAL "nm")
  names_after(exported "${listing}" "[0-9a-fA-F]+ [A-Za-z] ")
else()
  # The names follow the "[Ordinal/Name Pointer] Table" heading, one per line:
  #   [   0] AGS_EditorLoadGame
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" table "${listing}")
  names_after(exported "${CMAKE_MATCH_1}" "\\[[ 0-9]+\\] ")

  names_after(imports "${listing}" "DLL Name: ")
  foreach(dll IN LISTS imports)
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|user32|msvcrt|ntdll|advapi32)\\.dll$")
      message(FATAL_ERROR "${FILE} needs ${dll}, which is not a system DLL")
    endif()
  endforeach()

  # The resource's strings are UTF-16: each name, then its value.
  file(STRINGS "${FILE}" texts ENCODING UTF-16LE)
  foreach(name IN ITEMS FileVersion ProductVersion)
    list(FIND texts "${name}" at)
    math(EXPR at "${at} + 1")
    list(LENGTH texts count)
    set(value "")
    if(at GREATER 0 AND at LESS count)
      list(GET texts ${at} value)
    endif()
    if(NOT value STREQUAL VERSION)
      message(FATAL_ERROR "${FILE}'s version resource gives ${name} '${value}', not ${VERSION}")
    endif()
  endforeach()
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${FILE} exports\n  ${exported}\nexpected exactly\n  ${expected}")
endif()
message(STATUS "${FILE} exports exactly the eight entry points")

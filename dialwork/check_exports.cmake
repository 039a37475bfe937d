# cmake -DTOOL=<nm|objdump> -DMODE=<nm|objdump> -DFILE=<library> -P check_exports.cmake
# Fails unless the library exports exactly the eight AGS entry points, under
# their plain names, and (for a DLL) imports only from system DLLs.
set(expected
  AGS_EditorLoadGame AGS_EditorProperties AGS_EditorSaveGame AGS_EditorShutdown
  AGS_EditorStartup AGS_EngineStartup AGS_GetPluginName AGS_PluginV2)

if(MODE STREQUAL "nm")
  execute_process(COMMAND "${TOOL}" -D --defined-only "${FILE}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${FILE}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" entries "${listing}")
  set(exported)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${entry}")
    list(APPEND exported "${name}")
  endforeach()
else()
  execute_process(COMMAND "${TOOL}" -p "${FILE}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${FILE}")
  endif()
  # The names follow the "[Ordinal/Name Pointer] Table" heading, one per line:
  #   [   0] AGS_EditorLoadGame
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" table "${listing}")
  string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
  set(exported)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[[ 0-9]+\\] " "" name "${entry}")
    list(APPEND exported "${name}")
  endforeach()

  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${listing}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|user32|msvcrt|ntdll|advapi32)\\.dll$")
      message(FATAL_ERROR "${FILE} needs ${dll}, which is not a system DLL")
    endif()
  endforeach()
  message(STATUS "imports: ${imports}")
endif()

list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${FILE} exports\n  ${exported}\nexpected exactly\n  ${expected}")
endif()
message(STATUS "${FILE} exports exactly the eight entry points")

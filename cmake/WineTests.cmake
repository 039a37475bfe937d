# halvercourt_emulated_test(<test> SECONDS <s>): a test run under the cross
# build's emulator. The tests under 32-bit Wine (scripts/wine32-run) share one
# Wine prefix, whose runs take turns: CTest is told so, so that a test's time
# limit counts its own run, not its wait for another's. The time limit is a
# few times the test's usual run through qemu on a loaded machine, so that a
# hang costs minutes. The emulators exit 77, saying why, where 32-bit
# programs cannot run (1 under CI: scripts/lib/env-skip.sh).
function(halvercourt_emulated_test test)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SECONDS" "")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${arg_SECONDS} SKIP_RETURN_CODE 77)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_CROSSCOMPILING_EMULATOR)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK halvercourt_wine32_prefix)
  endif()
endfunction()

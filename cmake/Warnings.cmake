# halvercourt_warnings(<target>): the project's warning set. Our presets and CI
# make warnings errors with CMAKE_COMPILE_WARNING_AS_ERROR; a plain build
# only reports them.
function(halvercourt_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
endfunction()

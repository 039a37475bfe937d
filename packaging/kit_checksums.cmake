# CPack pre-build script: writes SHA256SUMS, in the form "sha256sum -c"
# reads, for every file CPack staged for the kit (stripped, as packed), into
# the staging folder, which becomes the kit's top folder.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY)
  message(FATAL_ERROR "kit_checksums.cmake runs as a CPack pre-build script")
endif()
set(top "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(REMOVE "${top}/SHA256SUMS")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${top}" "${top}/*")
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${top}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${top}/SHA256SUMS" "${sums}")

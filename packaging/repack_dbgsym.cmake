# Run by CPack after it made the packages. Its dbgsym .ddeb lists its files in
# md5sums by the absolute paths of CPack's staging folder, has no copyright or
# changelog, and marks the .debug files executable. Repacked: the sums by the
# package's own paths, the .debug files 0644, and its documentation folder a
# link to the program package's, which it depends on in that exact version.
set(ddebs ${CPACK_PACKAGE_FILES})
list(FILTER ddebs INCLUDE REGEX "/${CPACK_PACKAGE_NAME}-dbgsym_[^/]*\\.ddeb$")
foreach(ddeb IN LISTS ddebs)
  set(root "${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-repacked")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb --raw-extract "${ddeb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE debug_files RELATIVE "${root}" "${root}/usr/*")
  set(sums "")
  foreach(debug_file IN LISTS debug_files)
    file(CHMOD "${root}/${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${root}/${debug_file}" sum)
    string(APPEND sums "${sum}  ${debug_file}\n")
  endforeach()
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}")
  file(MAKE_DIRECTORY "${root}/usr/share/doc")
  file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${ddeb}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${root}")
endforeach()

# Runs at install time (cmake_install.cmake includes it): installs a file
# made at build time with its placeholders filled in for the prefix being
# installed into, which cpack and `cmake --install --prefix` choose only
# then: @VELTRUM_MODULE@ (the installed module), @VELTRUM_DOCDIR@ (the
# documents' folder), @VELTRUM_DESKTOP_START@ (the desktop entry's start).
# Set by cmake/Packaging.cmake: VELTRUM_FILL_MODULEDIR, VELTRUM_FILL_DOCDIR.

# kind: "man" for a manual page (paths written as troff text, the page
# gzipped as Debian keeps them), "text" for a file taken as it is.
function(veltrum_install_filled source dir name kind)
  file(READ "${source}" text)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  foreach(pair "MODULE=${prefix}/${VELTRUM_FILL_MODULEDIR}/veltrum.so"
               "DOCDIR=${prefix}/${VELTRUM_FILL_DOCDIR}"
               "DESKTOP_START=${prefix}/${VELTRUM_FILL_MODULEDIR}/veltrum-desktop-start")
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} key)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 value)
    if(kind STREQUAL "man")
      string(REPLACE "\\" "\\e" value "${value}")
      string(REPLACE "-" "\\-" value "${value}")
    endif()
    string(REPLACE "@VELTRUM_${key}@" "${value}" text "${text}")
  endforeach()
  # A folder of its own: installs from one build folder into two prefixes
  # may run at once (the tests do).
  string(RANDOM LENGTH 12 key)
  set(work "${VELTRUM_FILL_WORKDIR}/${key}")
  set(filled "${work}/${name}")
  file(WRITE "${filled}" "${text}")
  if(kind STREQUAL "man")
    # -n: no name or time in the header, so the same page packs the same.
    execute_process(COMMAND gzip -9nf "${filled}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${filled} failed")
    endif()
    set(filled "${filled}.gz")
  endif()
  file(INSTALL "${filled}" DESTINATION "${prefix}/${dir}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE_RECURSE "${work}")
endfunction()

# Where `cmake --install` and the Debian package (cmake/Packaging.cmake) put
# the program's parts, relative to the install prefix. The terminal finds its
# module through the same relative path, so an install under any prefix
# works without the build folder.
include(GNUInstallDirs)

# The module is private to the terminal: its own folder, not the linker's
# search path (and not the multiarch one, so every prefix has the same
# layout).
set(VELTRUM_INSTALL_MODULEDIR "lib/veltrum")
# Debian's python3 reads /usr/lib/python3/dist-packages for every 3.x; the
# extension's file name carries its interpreter's ABI tag.
set(VELTRUM_INSTALL_PYTHONDIR "lib/python3/dist-packages" CACHE STRING
    "Folder under the install prefix that receives the Python package veltrum")
set(VELTRUM_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/veltrum")

# The module seen from the program's folder, e.g. ../lib/veltrum/veltrum.so.
file(RELATIVE_PATH VELTRUM_INSTALLED_PLUGIN "/${CMAKE_INSTALL_BINDIR}"
     "/${VELTRUM_INSTALL_MODULEDIR}/veltrum.so")

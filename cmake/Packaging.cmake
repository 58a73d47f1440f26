# What an install holds beside the targets, whose own CMakeLists install the
# terminal, the module and the Python package: the documents, the guide and
# the examples, the manual pages made from the program's help, the desktop
# entry and its icon. Then the Debian package that CPack makes of such an
# install (tools/package.sh, or `cpack -G DEB` in a build folder).
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

install(FILES README.md DESTINATION ${VELTRUM_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${VELTRUM_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${VELTRUM_INSTALL_DOCDIR}/examples)

# The manual pages, English and Chinese, from the program's own --help and
# each command's (packaging/manpage.py); remade whenever the program is.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(man_pages "")
foreach(lang en zh_CN)
  set(page ${CMAKE_BINARY_DIR}/man/${lang}/veltrum-terminal.1)
  add_custom_command(OUTPUT ${page}
    COMMAND Python3::Interpreter ${packaging_dir}/manpage.py --program $<TARGET_FILE:veltrum-terminal>
            --lang ${lang} --module ${CMAKE_BINARY_DIR}/plugin/veltrum.so --out ${page}
    DEPENDS veltrum-terminal ${packaging_dir}/manpage.py
    COMMENT "Manual page veltrum-terminal(1), ${lang}" VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(veltrum_man ALL DEPENDS ${man_pages})

# The window's icon: the drawing, and the sizes a menu or a window without
# an SVG reader takes.
find_program(VELTRUM_RSVG_CONVERT rsvg-convert)
if(NOT VELTRUM_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (librsvg2-bin) is missing: run tools/setup.sh")
endif()
set(icon_svg ${packaging_dir}/veltrum-terminal.svg)
set(icon_pngs "")
foreach(size 48 128 256)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/veltrum-terminal.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${VELTRUM_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(veltrum_icons ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# The desktop entry starts the window through a small script beside the
# module, which makes the sample market on the first start.
file(RELATIVE_PATH VELTRUM_BIN_FROM_MODULEDIR "/${VELTRUM_INSTALL_MODULEDIR}" "/${CMAKE_INSTALL_BINDIR}")
configure_file(${packaging_dir}/veltrum-desktop-start ${CMAKE_BINARY_DIR}/packaging/veltrum-desktop-start
               @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/veltrum-desktop-start
        DESTINATION ${VELTRUM_INSTALL_MODULEDIR})

# The files whose text names install paths: filled in for the prefix at
# install time (cmake/InstallFilled.cmake).
install(CODE "set(VELTRUM_FILL_MODULEDIR \"${VELTRUM_INSTALL_MODULEDIR}\")
set(VELTRUM_FILL_DOCDIR \"${VELTRUM_INSTALL_DOCDIR}\")
set(VELTRUM_FILL_WORKDIR \"${CMAKE_BINARY_DIR}/install-filled\")
include(\"${PROJECT_SOURCE_DIR}/cmake/InstallFilled.cmake\")
veltrum_install_filled(\"${CMAKE_BINARY_DIR}/man/en/veltrum-terminal.1\" \"${CMAKE_INSTALL_MANDIR}/man1\" veltrum-terminal.1 man)
veltrum_install_filled(\"${CMAKE_BINARY_DIR}/man/zh_CN/veltrum-terminal.1\" \"${CMAKE_INSTALL_MANDIR}/zh_CN/man1\" veltrum-terminal.1 man)
veltrum_install_filled(\"${packaging_dir}/veltrum-terminal.desktop.in\" \"${CMAKE_INSTALL_DATAROOTDIR}/applications\" veltrum-terminal.desktop text)")

# The Debian package: veltrum_X.Y.Z_<arch>.deb. Its library dependencies come
# from dpkg-shlibdeps over the ELF files it holds (Qt 6, SQLite, ICU,
# OpenSSL, the C++ runtime); the Python package adds the interpreter it was
# built for and the modules it imports.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Veltrum")
set(CPACK_PACKAGE_CONTACT "Veltrum developers <veltrum@users.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "asset-allocation back-tester and stock terminal for A-share investors")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veltrum back-tests an allocation between A-shares and fixed income day by day: "
    "ranked value indicators and moving-average filters select the stocks, which are "
    "switched and rebalanced on a schedule; the result is a custom index with holdings "
    "and funds reports, an HTML report and figures as JSON. The package holds the "
    "terminal veltrum-terminal (window and command line), its module, the Python "
    "package veltrum, the Chinese user's guide and the examples.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Installs run with DESTDIR into the staging folder and the prefix /usr, so
# the filled-in paths are the installed ones.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Chinese for Qt's own dialogs and a font that draws it; Dask for sweeps on a
# cluster from Python.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wqy-zenhei | fonts-noto-cjk, python3-distributed")
if(TARGET _veltrum)
  set(Python_EXECUTABLE ${VELTRUM_PYTHON})
  find_package(Python REQUIRED COMPONENTS Interpreter)
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(python_series "${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${python_series}), python3 (<< ${Python_VERSION_MAJOR}.${next_minor}), python3-numpy, python3-pandas")
  # Byte code is compiled on install and removed before removal, as Debian's
  # own Python packages do, so that removing leaves nothing behind.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${packaging_dir}/debian/postinst ${packaging_dir}/debian/prerm)
endif()
include(CPack)

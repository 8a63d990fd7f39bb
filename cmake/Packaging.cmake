# The Debian package of the Linux programs: cpack -G DEB in the build folder,
# or scripts/package.sh, which configures a Release build for /usr and runs it.
# Its dependencies come from dpkg-shlibdeps, from what the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavik developers")
set(CPACK_PACKAGE_CONTACT ${TAVIK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVIK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "system status on a 16x2 LCD panel on an FTDI chip")
# Lines of at most 80 columns, as Debian wants the extended description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tavik drives a 16x2 character LCD with four keys hung on the bit-bang pins\n"
    "of an FTDI USB chip (FT232R, FT2232, FT4232, FT232H or FT-X) and shows the\n"
    "machine's status on it, as text and bar graphs, on pages stepped by the\n"
    "keys: a title, CPU load and memory used, disk throughput, network traffic,\n"
    "the CPU's temperature, the uptime, a clock, the load average, a CPU\n"
    "history, per-CPU load, filesystem fill, the battery, the top processes, a\n"
    "big-digit clock and the GPU. A settings file chooses the pages and their\n"
    "order; an example\n"
    "that lists them all is in /usr/share/doc/tavik/examples. It runs as a\n"
    "sandboxed system service and leaves chips that other programs use alone.\n"
    "tavik-sim draws an emulated panel in the terminal instead.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts call deb-systemd-helper.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/linux/debian/postinst
    ${PROJECT_SOURCE_DIR}/dist/linux/debian/prerm
    ${PROJECT_SOURCE_DIR}/dist/linux/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Where the files go is where the build put them: the unit names the program's path.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
